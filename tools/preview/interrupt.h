// Stopping on SIGINT, SIGTERM or SIGHUP. The handler only notes the signal;
// a command looks between its steps and unwinds from there, so its
// temporary files and the directories it made go in the one place that
// owns them, and nothing half-done is left behind.
#pragma once

#include <csignal>
#include <iterator>
#include <stdexcept>

namespace preview {

// A stop a signal asked for. The tool exits with 128 + the signal's number.
struct Interrupted : std::runtime_error {
    explicit Interrupted(int number);
    int signal;
};

// While one lives the signals only note themselves; the handling from
// before comes back when it goes. A signal that was ignored stays ignored
// (a background job's interrupt key is not meant for it), and a second one
// of a kind acts as it would have: the way to stop at once.
class InterruptHandlers {
public:
    InterruptHandlers();
    InterruptHandlers(const InterruptHandlers&) = delete;
    InterruptHandlers& operator=(const InterruptHandlers&) = delete;
    ~InterruptHandlers();

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[std::size(kSignals)];
};

// The signal that asked to stop since the handlers went in; 0 when none.
int InterruptSignal();

// Throws Interrupted when a signal asked to stop.
void StopIfInterrupted();

}  // namespace preview
