/*
 * Runs one zuvo-preview command: the arguments become a CommandLine, Execute dispatches on its
 * kind, and the way it ends becomes an exit status. The commands return nothing; they fail by
 * throwing, and Main turns the exception's type into a message and a number.
 */
#include "cli.h"

#include "frame_preview.h"
#include "interrupt.h"
#include "options.h"
#include "run_preview.h"
#include "sheet_preview.h"

namespace preview {
namespace {

constexpr int kRunFailed = 1;
constexpr int kBadInput = 2;
constexpr int kStoppedBySignal = 128;  // plus the signal's number, as a shell reports it

void Execute(const CommandLine& line, std::ostream& out)
{
    switch (line.kind) {
    case CommandKind::Help:
        out << Usage();
        break;
    case CommandKind::Run:
        RunPreview(line.run);
        break;
    case CommandKind::Frame:
        FramePreview(line.frame);
        break;
    case CommandKind::Sheet:
        SheetPreview(line.sheet);
        break;
    case CommandKind::Compare:
        ComparePreview(line.compare);
        break;
    }
}

}  // namespace

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const InterruptHandlers handlers;
    try {
        Execute(ParseCommandLine(args), out);
        return 0;
    } catch (const InputError& error) {
        err << "zuvo-preview: " << error.what() << '\n';
        return kBadInput;
    } catch (const Interrupted& stop) {
        err << "zuvo-preview: " << stop.what() << '\n';
        // 128 + 2 = 130 for SIGINT. This handler has to stand before the std::exception one, which
        // would otherwise catch Interrupted as a std::runtime_error and report 1.
        return kStoppedBySignal + stop.signal;
    } catch (const std::exception& error) {
        err << "zuvo-preview: " << error.what() << '\n';
        return kRunFailed;
    }
}

}  // namespace preview
