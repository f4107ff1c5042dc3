// What the program asks of the system beyond its windows: the named mutex
// as a lock file held for the life of the process, and opening the
// website's address with the desktop's own handler.

#include <glib.h>

#include <string>

#include "backend.h"
#include "session.h"

namespace port::x11 {

std::string Utf8(const std::wstring& text) {
    gchar* converted = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text.c_str()),
                                      static_cast<glong>(text.size()), nullptr, nullptr, nullptr);
    if (!converted) return {};
    std::string result(converted);
    g_free(converted);
    return result;
}

}  // namespace port::x11

namespace port::backend {

using x11::Session;

LockState OpenLock(HANDLE handle, const std::wstring& name) {
    // An unnamed mutex is the process's own.
    if (name.empty()) return LockState::Held;
    x11::InstanceLock lock = x11::AcquireInstanceLock(x11::Utf8(name));
    if (lock.fd < 0) return LockState::Failed;
    const bool elsewhere = lock.heldElsewhere;
    Session().locks[handle] = lock;
    return elsewhere ? LockState::HeldElsewhere : LockState::Held;
}

void CloseLock(HANDLE handle) {
    auto& locks = Session().locks;
    auto found = locks.find(handle);
    if (found == locks.end()) return;
    x11::CloseInstanceLock(found->second);
    locks.erase(found);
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
