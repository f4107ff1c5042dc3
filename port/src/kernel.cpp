// Kernel, COM and DPI services: the tick counters, named mutexes, the last
// error, the loader with its two modules, and the DPI-awareness calls.

#include <cstring>
#include <cwctype>

#include "backend.h"
#include "desktop_state.h"

namespace {

using port::detail::Desk;
using port::detail::Enter;

constexpr DWORD kErrorInvalidHandle = 6;
constexpr DWORD kErrorAccessDenied = 5;
constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80070057);
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005);
constexpr HRESULT kAlreadyInitialised = 1;  // S_FALSE

// Module names compare without regard to ASCII case, as the loader does.
bool SameName(LPCWSTR name, const wchar_t* expected) {
    if (!name) return false;
    size_t i = 0;
    for (; name[i] && expected[i]; ++i)
        if (std::towlower(name[i]) != std::towlower(expected[i])) return false;
    return name[i] == expected[i];
}

// Records the first mechanism that made the process DPI aware; a later one
// finds the awareness already set, as on Windows.
bool TakeDpiAwareness(const char* mechanism) {
    std::string& awareness = Desk().dpiAwareness;
    if (!awareness.empty()) return false;
    awareness = mechanism;
    return true;
}

// shcore.dll: GetDpiForMonitor.
HRESULT WINAPI DpiForMonitor(HMONITOR monitor, int dpiType, UINT* dpiX, UINT* dpiY) {
    if (Enter("GetDpiForMonitor")) return E_FAIL;
    int index = port::detail::MonitorIndex(monitor);
    // Effective, angular and raw DPI are the same on this desktop.
    if (index < 0 || dpiType < 0 || dpiType > 2 || !dpiX || !dpiY) return kInvalidArgument;
    *dpiX = *dpiY = Desk().monitors[index].dpi;
    return S_OK;
}

// shcore.dll: SetProcessDpiAwareness.
HRESULT WINAPI ProcessDpiAwareness(int awareness) {
    if (Enter("SetProcessDpiAwareness")) return E_FAIL;
    if (awareness < 0 || awareness > 2) return kInvalidArgument;
    return TakeDpiAwareness("shcore") ? S_OK : kAccessDenied;
}

// user32.dll: SetProcessDpiAwarenessContext.
BOOL WINAPI ProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context) {
    if (Enter("SetProcessDpiAwarenessContext")) return FALSE;
    auto value = reinterpret_cast<LONG_PTR>(context);
    if (value > -1 || value < -5 || !TakeDpiAwareness("context")) {
        Desk().lastError = kErrorAccessDenied;
        return FALSE;
    }
    return TRUE;
}

// The loader hands out every export as FARPROC; the caller casts it back.
template <typename Function>
FARPROC AsExport(Function* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

struct Export {
    HINSTANCE (*module)();
    const char* name;
    FARPROC proc;
};

const Export kExports[] = {
    {port::detail::ShcoreModule, "GetDpiForMonitor", AsExport(&DpiForMonitor)},
    {port::detail::ShcoreModule, "SetProcessDpiAwareness", AsExport(&ProcessDpiAwareness)},
    {port::detail::User32Module, "SetProcessDpiAwarenessContext", AsExport(&ProcessDpiAwarenessContext)},
};

}  // namespace

// ---- ticks --------------------------------------------------------------------

DWORD WINAPI GetTickCount() {
    Enter("GetTickCount");
    return static_cast<DWORD>(port::backend::Now());
}

ULONGLONG WINAPI GetTickCount64() {
    Enter("GetTickCount64");
    return port::backend::Now();
}

// ---- mutexes and handles -------------------------------------------------------

HANDLE WINAPI CreateMutexW(SECURITY_ATTRIBUTES*, BOOL, LPCWSTR name) {
    if (Enter("CreateMutexW")) {
        Desk().lastError = kErrorAccessDenied;
        return nullptr;
    }
    auto& desk = Desk();
    HANDLE handle = port::detail::NewHandle();
    const std::wstring lockName = name ? name : L"";
    const auto state = port::backend::OpenLock(handle, lockName);
    if (state == port::backend::LockState::Failed) {
        desk.lastError = kErrorAccessDenied;
        return nullptr;
    }
    desk.mutexes.emplace(handle, lockName);
    desk.lastError = state == port::backend::LockState::HeldElsewhere ? ERROR_ALREADY_EXISTS : 0;
    return handle;
}

DWORD WINAPI GetLastError() {
    Enter("GetLastError");
    return Desk().lastError;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    if (Enter("CloseHandle")) return FALSE;
    if (Desk().mutexes.erase(handle) == 0) {
        Desk().lastError = kErrorInvalidHandle;
        return FALSE;
    }
    port::backend::CloseLock(handle);
    return TRUE;
}

// ---- loader ---------------------------------------------------------------------

HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags) {
    // Only the system directory is searched, and only shcore.dll is there.
    if (Enter("LoadLibraryExW") || file || !(flags & LOAD_LIBRARY_SEARCH_SYSTEM32) ||
        !SameName(fileName, L"shcore.dll"))
        return nullptr;
    Desk().shcoreLoaded = true;
    return port::detail::ShcoreModule();
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) {
    if (Enter("GetModuleHandleW")) return nullptr;
    if (!moduleName) return port::Instance();
    if (SameName(moduleName, L"user32.dll") || SameName(moduleName, L"user32")) return port::detail::User32Module();
    bool shcore = SameName(moduleName, L"shcore.dll") || SameName(moduleName, L"shcore");
    return shcore && Desk().shcoreLoaded ? port::detail::ShcoreModule() : nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, const char* procName) {
    // Small values are ordinals, which no module here exports.
    if (Enter("GetProcAddress") || reinterpret_cast<uintptr_t>(procName) < 0x10000) return nullptr;
    if (port::detail::ShouldFail(std::string("GetProcAddress:") + procName)) return nullptr;
    if (module == port::detail::ShcoreModule() && !Desk().shcoreLoaded) return nullptr;
    for (const Export& entry : kExports)
        if (module == entry.module() && std::strcmp(procName, entry.name) == 0) return entry.proc;
    return nullptr;
}

LPWSTR WINAPI lstrcpynW(LPWSTR destination, LPCWSTR source, int maxLength) {
    Enter("lstrcpynW");
    if (!destination || !source) return nullptr;
    if (maxLength <= 0) return destination;
    int i = 0;
    for (; i < maxLength - 1 && source[i]; ++i) destination[i] = source[i];
    destination[i] = L'\0';
    return destination;
}

// ---- COM and DPI awareness -------------------------------------------------------

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD) {
    if (Enter("CoInitializeEx")) return E_FAIL;
    bool already = Desk().comInitialised;
    Desk().comInitialised = true;
    return already ? kAlreadyInitialised : S_OK;
}

BOOL WINAPI SetProcessDPIAware() {
    Enter("SetProcessDPIAware");
    TakeDpiAwareness("legacy");
    return TRUE;
}
