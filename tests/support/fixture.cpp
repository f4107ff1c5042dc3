/*
 * Sets up the simulated desktop for tests at three depths: a bare desktop, a record with factory
 * and surface but no window, and a full RunApp under the control of an idle hook. The record
 * fixture builds on the desktop fixture and takes its pieces down in reverse order. RunVirtually
 * has no thread of its own: RunApp's message loop calls the hook when idle, and the hook moves the
 * clock and posts messages.
 */
#include "support/fixture.h"

#include "app/run_app.h"
#include "app/tray.h"
#include "geometry/layout.h"
#include "render/surface.h"

void DesktopTest::UseShcore()
{
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(shcore, nullptr);
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types.
    g_getDpiForMonitor =
        reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")));
    ASSERT_NE(g_getDpiForMonitor, nullptr);
}

void RecordTest::SetUp()
{
    DesktopTest::SetUp();
    void* factory = nullptr;
    ASSERT_EQ(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, &factory), S_OK);
    app.factory = static_cast<ID2D1Factory*>(factory);
    RebuildLayout(app);
    CreateSurface(app);
    ASSERT_NE(app.renderTarget, nullptr);
}

void RecordTest::ReleaseRecord()
{
    // The surface goes before the factory, and the cleared pointer makes a second call skip
    // Release.
    ReleaseSurface(app);
    if (app.factory) {
        app.factory->Release();
        app.factory = nullptr;
    }
}

void RecordTest::TearDown()
{
    ReleaseRecord();
    DesktopTest::TearDown();
}

HWND CreateTestWindow()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = port::Instance();
    windowClass.lpszClassName = kTestWindowClass;
    RegisterClassExW(&windowClass);  // already there on a second call
    return CreateWindowExW(WS_EX_LAYERED, kTestWindowClass, L"", WS_POPUP, 0, 0, 560, 427, nullptr, nullptr,
                           port::Instance(), nullptr);
}

HWND CreateOverlayClassWindow()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = port::Instance();
    windowClass.lpszClassName = kWindowClassName;
    // A class that is already registered also ends here with null, unlike in CreateTestWindow.
    if (RegisterClassExW(&windowClass) == 0) {
        return nullptr;
    }
    return CreateWindowExW(WS_EX_LAYERED, kWindowClassName, L"zuvo", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           port::Instance(), nullptr);
}

SpiderApp* OverlayRecord()
{
    const port::WindowState* window = port::FindWindowByClass(kWindowClassName);
    return window ? reinterpret_cast<SpiderApp*>(window->userData) : nullptr;
}

int RunVirtually(int periods, const std::function<void(SpiderApp*, int)>& beforePeriod, Effect startEffect)
{
    int period = 0;
    port::SetIdleHook([&] {
        // With periods at 2 the hook advances the clock twice, and its third call posts Exit.
        if (period < periods) {
            ++period;
            if (beforePeriod) {
                beforePeriod(OverlayRecord(), period);
            }
            port::Advance(kTickPeriodMs);
            // A period without a tick (paused, no timer) still hands the loop
            // something, so the run goes on to the next period.
            if (SpiderApp* app = OverlayRecord()) {
                PostMessageW(app->hwnd, WM_NULL, 0, 0);
            }
            return;
        }
        if (const port::WindowState* window = port::FindWindowByClass(kWindowClassName)) {
            PostMessageW(window->hwnd, WM_COMMAND, CommandExit, 0);
        }
    });
    const int code = RunApp(port::Instance(), startEffect);
    // The hook refers to this function's locals, so it must be gone before they are.
    port::SetIdleHook({});
    return code;
}
