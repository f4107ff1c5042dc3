/*
 * Plays a script against the application on the port's simulated desktop and collects the results.
 * RunPreview checks the script, reserves the outputs and enters RunApp with hooks installed. From
 * then on the message loop calls RunDriver: its idle hook feeds events and clock steps, and its
 * draw and present hooks record frames. The driver ends the run by posting Exit, and failures
 * inside hooks are kept as text until RunApp has returned. Only then are state and picture written
 * and the whole set committed.
 */
#include "run_preview.h"

#include <cstdio>
#include <fstream>

#include "app/run_app.h"
#include "app/tray.h"
#include "interrupt.h"
#include "outputs.h"
#include "png_writer.h"
#include "script.h"
#include "state_json.h"

namespace preview {
namespace {

constexpr WPARAM kDisplayBitsPerPixel = 32;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

const port::WindowState* Overlay()
{
    return port::FindWindowByClass(kWindowClassName);
}

SpiderApp* OverlayRecord()
{
    // The window's user data holds the application's record. Without an overlay the result is
    // null, so callers test it.
    const port::WindowState* overlay = Overlay();
    return overlay ? reinterpret_cast<SpiderApp*>(overlay->userData) : nullptr;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so a full disk shows up in the test below rather than being lost
    // in the destructor.
    out.close();
    if (!out) {
        throw RunError("cannot write " + Shown(path));
    }
}

// Each period of 50 ms: that period's script events, then the clock moves on
// and the timer, while one runs, queues its tick. Period 0 has events only.
// After the last period the record is taken and Exit is chosen.
class RunDriver {
public:
    RunDriver(const RunOptions& options, const Script& script, Outputs& outputs, std::ostream* trace)
        : options_(options), script_(script), outputs_(outputs), trace_(trace)
    {
    }

    // A state machine resumed at each idle moment. It returns whenever messages were queued, so
    // that the loop can deliver them, and otherwise carries on to the next stage. With ticks = 2,
    // period 0 applies its events, periods 1 and 2 each apply events and then advance the clock,
    // and NextPeriod finishes because 2 >= 2.
    void OnIdle()
    {
        while (stage_ != Stage::Done) {
            // An error or a signal cuts the run short at any stage; Finish still posts Exit so
            // that RunApp can return.
            if (!error_.empty() || InterruptSignal() != 0) {
                Finish();
            } else if (stage_ == Stage::Events) {
                // The stage moves on before the work, so the next idle call continues with the
                // tick instead of repeating this step.
                stage_ = Stage::Tick;
                if (ApplyEvents()) {
                    return;  // the loop delivers what they posted before the tick
                }
            } else if (stage_ == Stage::Tick) {
                stage_ = Stage::Next;
                if (period_ > 0 && Tick()) {
                    return;
                }
            } else {
                NextPeriod();
            }
        }
    }

    void OnBeginDraw()
    {
        // Counts draws begun, while frame files are numbered by presentedFrames_; the two differ
        // if a draw is not presented.
        ++drawnFrames_;
        if (!trace_) {
            return;
        }
        const SpiderApp* app = OverlayRecord();
        char header[96];
        // Nine significant digits are enough to restore a float exactly. The longest line is about
        // 60 characters, well inside the buffer.
        std::snprintf(header, sizeof header, "frame %u tick %u animTime %.9g\n", drawnFrames_, period_,
                      app ? static_cast<double>(app->animTime) : 0.0);
        *trace_ << header;
    }

    void OnPresent(const port::WindowState& window)
    {
        ++presentedFrames_;
        // WritePng reads width * height words, 2073600 for 1920x1080, so a shorter buffer would be
        // read past its end. The casts make the product size_t rather than int.
        if (window.pixels.size() != static_cast<size_t>(window.width) * static_cast<size_t>(window.height)) {
            error_ = "frame " + std::to_string(presentedFrames_) + " was presented without its pixels";
            return;
        }
        // Any frame may turn out to be the last, so each one replaces the copy, but only when a
        // PNG was asked for.
        if (!options_.png.empty()) {
            last_.width = window.width;
            last_.height = window.height;
            last_.pixels = window.pixels;
        }
        if (options_.frames.empty() || !error_.empty()) {
            return;
        }
        // A RunError is turned into text here so that it does not unwind through the application's
        // own code, which called this hook.
        try {
            const std::string path = outputs_.Reserve(FramePath(options_.frames, presentedFrames_));
            WritePng(path, window.width, window.height, window.pixels.data());
        } catch (const RunError& error) {
            error_ = error.what();  // the next idle moment ends the run
        }
    }

    // Throws RunError unless every period ran and nothing failed.
    void CheckCompleted() const
    {
        if (!error_.empty()) {
            throw RunError(error_);
        }
        // Finish sets completed_ only if it still finds the overlay's record, so false here means
        // the window went away early.
        if (!completed_) {
            throw RunError("zuvo exited during period " + std::to_string(period_) + ", before the run's last period (" +
                           std::to_string(options_.ticks) + ")");
        }
    }

    const std::string& State() const { return state_; }
    const Picture& LastPresented() const { return last_; }

private:
    enum class Stage { Events, Tick, Next, Done };

    // True when an event posted a message.
    bool ApplyEvents()
    {
        bool posted = false;
        // next_ only moves forward and stops at the first event of another period, so events must
        // be sorted by tick; one with an earlier tick would block all those after it.
        for (; next_ < script_.events.size() && script_.events[next_].tick == period_; ++next_) {
            // Apply stands first because || would skip it, and lose the event, once posted is
            // true.
            posted = Apply(script_.events[next_]) || posted;
        }
        return posted;
    }

    // Pointer input is queued and hit-tested when the loop takes it, so it
    // counts as posted even when it ends up on the desktop below.
    bool Apply(const ScriptEvent& event)
    {
        const port::WindowState* overlay = Overlay();
        HWND hwnd = overlay ? overlay->hwnd : nullptr;
        switch (event.kind) {
        case EventKind::Move:
            port::MovePointer(event.point.x, event.point.y);
            return true;
        case EventKind::Down:
            port::PressButton();
            return true;
        case EventKind::Up:
            port::ReleaseButton();
            return true;
        case EventKind::Command:
            return PostMessageW(hwnd, WM_COMMAND, event.id, 0) != FALSE;
        case EventKind::Tray:
            return PostMessageW(hwnd, kTrayMessage, kTrayIconId, static_cast<LPARAM>(event.id)) != FALSE;
        case EventKind::Menu:
            port::ChooseMenuItem(event.id);
            return false;
        case EventKind::Display: {
            port::SetMonitors(event.monitors);
            // The first monitor in the list is taken as the primary. A 1920x1080 one gives 1920 in
            // the low word and 1080 in the high word. The message is sent, not posted, so it
            // leaves nothing for the loop to deliver.
            const RECT& primary = event.monitors.front().rect;
            SendMessageW(hwnd, WM_DISPLAYCHANGE, kDisplayBitsPerPixel,
                         MAKELPARAM(primary.right - primary.left, primary.bottom - primary.top));
            return false;
        }
        case EventKind::DeviceLost:
            port::LoseDevice();
            return false;
        case EventKind::Taskbar:
            port::RestartTaskbar();
            return false;
        }
        return false;
    }

    // True when the period delivers a tick.
    bool Tick()
    {
        // Read before the clock moves, so the answer is about the timers this step could fire.
        // With none running the clock still advances, and OnIdle goes straight on to the next
        // period.
        const bool timerRunning = port::Live().timers > 0;
        port::Advance(kTickPeriodMs);
        return timerRunning;
    }

    void NextPeriod()
    {
        // With ticks = 0 the run ends here right after the events of period 0.
        if (period_ >= options_.ticks) {
            Finish();
            return;
        }
        ++period_;
        stage_ = Stage::Events;
    }

    void Finish()
    {
        // Set first so that later idle calls do nothing while the loop works through Exit.
        stage_ = Stage::Done;
        const SpiderApp* app = OverlayRecord();
        if (error_.empty() && app) {
            // Taken before Exit is posted, while the record still exists. After an error no state
            // is kept, but the exit below still happens.
            state_ = StateJson(*app, presentedFrames_);
            completed_ = true;
        }
        const port::WindowState* overlay = Overlay();
        if (overlay) {
            PostMessageW(overlay->hwnd, WM_COMMAND, CommandExit, 0);
        }
    }

    const RunOptions& options_;
    const Script& script_;
    Outputs& outputs_;
    std::ostream* trace_;

    Stage stage_ = Stage::Events;
    uint32_t period_ = 0;
    size_t next_ = 0;  // first script event not applied
    unsigned drawnFrames_ = 0;
    uint32_t presentedFrames_ = 0;
    Picture last_;
    std::string state_;
    bool completed_ = false;
    std::string error_;
};

// The port's hooks point into the driver, so they go before it does.
class InstalledHooks {
public:
    InstalledHooks(RunDriver& driver, std::ostream* trace)
    {
        port::SetTrace(trace);
        port::SetIdleHook([&driver] { driver.OnIdle(); });
        port::SetBeginDrawHook([&driver] { driver.OnBeginDraw(); });
        port::SetPresentHook([&driver](const port::WindowState& window) { driver.OnPresent(window); });
    }
    // A copy's destructor would clear the hooks while the original still relied on them.
    InstalledHooks(const InstalledHooks&) = delete;
    InstalledHooks& operator=(const InstalledHooks&) = delete;
    ~InstalledHooks()
    {
        port::SetPresentHook(nullptr);
        port::SetBeginDrawHook(nullptr);
        port::SetIdleHook(nullptr);
        port::SetTrace(nullptr);
    }
};

void SetUpDesktop(const RunOptions& options)
{
    port::Reset();
    port::SetPainter(options.painter);
    port::SetMonitors(options.monitors);
    port::SetPointer(options.pointer.x, options.pointer.y);
    // RunApp seeds the generator with GetTickCount().
    port::SetClock(options.seed);
}

void WritePicture(const std::string& path, const Picture& picture)
{
    // Pixels stay empty until the first present, for example when a run ends before anything is
    // drawn.
    if (picture.pixels.empty()) {
        throw RunError("no frame was presented, so there is no picture for the PNG");
    }
    WritePng(path, picture.width, picture.height, picture.pixels.data());
}

}  // namespace

void RunPreview(const RunOptions& options)
{
    // The script is loaded and checked before any output is reserved, so a bad one leaves the disk
    // untouched.
    const Script script = options.script.empty() ? Script{} : LoadScript(options.script);
    CheckScriptForRun(script, options.ticks);

    // Declared before the trace so that it is destroyed after it: on a failure the trace file is
    // closed before its temporary is removed.
    Outputs outputs;
    TraceFile trace(outputs, options.trace);
    // An empty path marks an output that was not requested, and is tested again after the run.
    const std::string statePath = options.state.empty() ? "" : outputs.Reserve(options.state);
    const std::string pngPath = options.png.empty() ? "" : outputs.Reserve(options.png);
    if (!options.frames.empty()) {
        outputs.MakeDirectory(options.frames);
    }

    SetUpDesktop(options);
    RunDriver driver(options, script, outputs, trace.Stream());
    int status = 0;
    {
        // The driver and the port share one stream, so frame headers land among the port's own
        // trace lines. The inner scope removes the hooks as soon as RunApp returns or throws.
        InstalledHooks hooks(driver, trace.Stream());
        status = RunApp(port::Instance(), options.effect);
    }
    // Must precede CheckCompleted: a signal also leads to Finish, which can mark the run completed
    // although periods were left out.
    StopIfInterrupted();
    if (status != 0) {
        throw RunError("zuvo failed to start (RunApp returned " + std::to_string(status) + ")");
    }
    driver.CheckCompleted();

    if (!statePath.empty()) {
        WriteText(statePath, driver.State());
    }
    if (!pngPath.empty()) {
        WritePicture(pngPath, driver.LastPresented());
    }
    // Closed before Commit so that a failed trace write stops every rename, and the targets keep
    // what they held.
    trace.Close();
    outputs.Commit();
}

}  // namespace preview
