// Shared set-up of the portable layer's own tests: a fresh desktop per test
// and a window procedure that logs what it receives.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "port/desktop.h"
#include "port/win32.h"

namespace porttest {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LONG_PTR userData;  // the window's GWLP_USERDATA when the message arrived
    LPARAM lParam;
};

// One message whose result the procedure forces instead of the default.
struct ForcedResult {
    UINT message = WM_NULL;
    LRESULT result = 0;
};

inline std::vector<Received>& Log() {
    static std::vector<Received> log;
    return log;
}

inline ForcedResult& Forced() {
    static ForcedResult forced;
    return forced;
}

inline LRESULT CALLBACK LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Log().push_back(Received{hwnd, message, wParam, GetWindowLongPtrW(hwnd, GWLP_USERDATA), lParam});
    if (Forced().message != WM_NULL && Forced().message == message) return Forced().result;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline std::vector<UINT> Messages() {
    std::vector<UINT> messages;
    for (const Received& received : Log()) messages.push_back(received.message);
    return messages;
}

// The run-time entry points, typed as the program types them.
typedef HRESULT(WINAPI* DpiForMonitorFn)(HMONITOR, int, UINT*, UINT*);
typedef HRESULT(WINAPI* DpiAwarenessFn)(int);
typedef BOOL(WINAPI* DpiAwarenessContextFn)(DPI_AWARENESS_CONTEXT);

inline HMODULE LoadShcore() { return LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32); }

template <typename Function>
Function Export(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class PortTest : public ::testing::Test {
protected:
    void SetUp() override {
        port::Reset();
        Log().clear();
        Forced() = ForcedResult{};
    }
    void TearDown() override { port::Reset(); }

    static ATOM Register(const wchar_t* className = L"PortTestClass") {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = LoggingProc;
        windowClass.hInstance = port::Instance();
        windowClass.lpszClassName = className;
        return RegisterClassExW(&windowClass);
    }

    // A layered, top-most, never-activated tool window like the overlay.
    static HWND CreateOverlay(int width = 40, int height = 30) {
        Register();
        return CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                               L"PortTestClass", L"test", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                               port::Instance(), nullptr);
    }

    static const port::WindowState& State(HWND hwnd) {
        for (const port::WindowState* state : port::Windows())
            if (state->hwnd == hwnd) return *state;
        ADD_FAILURE() << "no such window";
        static port::WindowState none;
        return none;
    }

    // Retrieves and dispatches until the queue is empty; returns the
    // messages taken, WM_QUIT included.
    static std::vector<UINT> Drain() {
        std::vector<UINT> taken;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) != -1) {
            taken.push_back(msg.message);
            DispatchMessageW(&msg);
        }
        return taken;
    }
};

}  // namespace porttest
