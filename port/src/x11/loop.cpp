// The message loop on GLib's main loop: GetMessageW waits in one iteration
// of it, which returns once an X event, a GTK signal, a due timer or a Unix
// signal was handled, any of which may have queued a message.

#include <glib-unix.h>

#include <algorithm>
#include <csignal>

#include "backend.h"
#include "session.h"

namespace port::x11 {

namespace {

// The earliest timer's due time, or none.
std::optional<ULONGLONG> NextDue() {
    const auto& timers = detail::Desk().timers;
    if (timers.empty()) return std::nullopt;
    return std::min_element(timers.begin(), timers.end(),
                            [](const auto& a, const auto& b) { return a.due < b.due; })
        ->due;
}

// Sleeps until the earliest timer is due: never less, so a wake never finds
// nothing due and spins.
gboolean PrepareTimers(GSource*, gint* timeout) {
    const std::optional<ULONGLONG> due = NextDue();
    const ULONGLONG now = backend::Now();
    if (!due) {
        *timeout = -1;
        return FALSE;
    }
    if (*due <= now) {
        *timeout = 0;
        return TRUE;
    }
    *timeout = static_cast<gint>(std::min<ULONGLONG>(*due - now, G_MAXINT));
    return FALSE;
}

gboolean CheckTimers(GSource*) {
    const std::optional<ULONGLONG> due = NextDue();
    return due && *due <= backend::Now();
}

gboolean DispatchTimers(GSource*, GSourceFunc, gpointer) {
    backend::Now();
    detail::FireDueTimers();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs kTimerFuncs = {PrepareTimers, CheckTimers, DispatchTimers, nullptr, nullptr, nullptr};

// SIGINT and SIGTERM ask every top-level window to close, as ending a task
// does on Windows: the program's own close path removes the icon and quits.
gboolean OnEndSignal(gpointer) {
    bool asked = false;
    for (const auto& window : detail::Desk().windows) {
        if (window->destroying) continue;
        detail::Queue(window->state.hwnd, WM_CLOSE, 0, 0);
        asked = true;
    }
    if (!asked) detail::Queue(nullptr, WM_QUIT, 0, 0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

void StartLoop(X11Session& session) {
    session.timerSource = g_source_new(&kTimerFuncs, sizeof(GSource));
    g_source_attach(session.timerSource, nullptr);
    session.signalSources[0] = g_unix_signal_add(SIGINT, OnEndSignal, nullptr);
    session.signalSources[1] = g_unix_signal_add(SIGTERM, OnEndSignal, nullptr);
}

void StopLoop(X11Session& session) {
    if (session.timerSource) {
        g_source_destroy(session.timerSource);
        g_source_unref(session.timerSource);
        session.timerSource = nullptr;
    }
    for (guint& source : session.signalSources) {
        if (source) g_source_remove(source);
        source = 0;
    }
}

}  // namespace port::x11

namespace port::backend {

ULONGLONG Now() {
    auto& now = detail::Desk().now;
    now = static_cast<ULONGLONG>(g_get_monotonic_time() / 1000);
    return now;
}

bool WaitForMessages(HWND, UINT, UINT) {
    // What our windows asked of the server goes out before the wait.
    XFlush(x11::Session().display);
    g_main_context_iteration(nullptr, TRUE);
    return true;
}

}  // namespace port::backend
