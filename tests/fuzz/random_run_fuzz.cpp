// libFuzzer target: the input bytes are the event stream of a random run
// (tests/support/random_run.h). A broken rule, a leak at Exit or a sanitizer
// report aborts, and libFuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/random_run.h"

namespace {

// Short runs, so that the fuzzer tries many streams a second; a long wait
// still reaches the hub's target timeout.
constexpr uint64_t kMaxPeriods = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    random_run::Bytes bytes = random_run::Bytes::Fixed(std::string_view(reinterpret_cast<const char*>(data), size));
    random_run::RunBytes(bytes, kMaxPeriods, random_run::OnViolation::Abort);
    return 0;
}
