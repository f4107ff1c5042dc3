// What the program asks of the system beyond its windows: the named mutex
// as an X selection owned for the life of the process, and opening the
// website's address with the desktop's own handler.

#include <glib.h>

#include <cstdio>
#include <string>

#include "backend.h"
#include "session.h"

namespace port::x11 {

namespace {

// A named mutex is one per display: the display is the session, and a
// selection belongs to the server whatever the environment says (runtime
// folder, display alias, host name). The server drops it when its owner
// window goes or the connection closes, however the process ends.
Atom LockSelection(X11Session& session, const std::string& name) {
    return XInternAtom(session.display, ("_ZUVO_MUTEX_" + name).c_str(), False);
}

// An unmapped window that only owns the selection.
Window MakeLockOwner(X11Session& session) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    return XCreateWindow(session.display, session.root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                         CWOverrideRedirect, &attributes);
}

// Takes the selection when it has no owner. The look and the take happen
// under one server grab, so two instances starting at once cannot both find
// it free.
bool TakeIfFree(X11Session& session, Atom selection, Window owner) {
    XGrabServer(session.display);
    if (XGetSelectionOwner(session.display, selection) == None)
        XSetSelectionOwner(session.display, selection, owner, CurrentTime);
    const bool taken = XGetSelectionOwner(session.display, selection) == owner;
    XUngrabServer(session.display);
    return taken;
}

// Without a lock the program runs unguarded, as on Windows; say so once.
void WarnNoLock() {
    static bool warned = false;
    if (warned) return;
    warned = true;
    std::fputs("zuvo: cannot take the one-instance lock on this display; another zuvo may run beside this one\n",
               stderr);
}

// The lock's selection under a new owner window, kept in the record when
// taken; Failed when the server refused a request on the way.
backend::LockState TakeLock(X11Session& session, HANDLE handle, const std::string& name) {
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    const Window owner = MakeLockOwner(session);
    const bool taken = TakeIfFree(session, LockSelection(session, name), owner);
    const bool failed = gdk_x11_display_error_trap_pop(display) != 0;
    if (taken && !failed) {
        session.locks[handle] = owner;
        return backend::LockState::Held;
    }
    gdk_x11_display_error_trap_push(display);
    XDestroyWindow(session.display, owner);
    gdk_x11_display_error_trap_pop_ignored(display);
    return failed ? backend::LockState::Failed : backend::LockState::HeldElsewhere;
}

}  // namespace

std::string Utf8(const std::wstring& text) {
    gchar* converted = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text.c_str()),
                                      static_cast<glong>(text.size()), nullptr, nullptr, nullptr);
    if (!converted) return {};
    std::string result(converted);
    g_free(converted);
    return result;
}

bool RefuseSelectionRequest(X11Session& session, const XSelectionRequestEvent& request) {
    bool ours = false;
    for (const auto& [handle, owner] : session.locks) ours = ours || owner == request.owner;
    if (!ours) return false;
    // A lock has nothing to hand over: the requestor is told so at once
    // rather than left to time out.
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = session.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = None;
    reply.xselection.time = request.time;
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XSendEvent(session.display, request.requestor, False, NoEventMask, &reply);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    return true;
}

void ReleaseLocks(X11Session& session) {
    for (const auto& [handle, owner] : session.locks) XDestroyWindow(session.display, owner);
    session.locks.clear();
}

}  // namespace port::x11

namespace port::backend {

using x11::Session;
LockState OpenLock(HANDLE handle, const std::wstring& name) {
    // An unnamed mutex is the process's own.
    if (name.empty()) return LockState::Held;
    const std::string utf8 = x11::Utf8(name);
    const LockState state = utf8.empty() ? LockState::Failed : x11::TakeLock(Session(), handle, utf8);
    if (state == LockState::Failed) x11::WarnNoLock();
    return state;
}

void CloseLock(HANDLE handle) {
    x11::X11Session& session = Session();
    auto found = session.locks.find(handle);
    if (found == session.locks.end()) return;
    XDestroyWindow(session.display, found->second);
    XFlush(session.display);
    session.locks.erase(found);
}

// Only web addresses open, and never through a shell: the handler gets the
// address as one argument.
bool OpenDocument(const std::wstring& verb, const std::wstring& file) {
    if (verb != L"open" || file.rfind(L"https://", 0) != 0) return false;
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(x11::Utf8(file).c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return opened;
}

}  // namespace port::backend
