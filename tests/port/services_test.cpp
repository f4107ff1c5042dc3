// Kernel, DPI and shell services of the simulated desktop.

#include "port_fixture.h"

namespace porttest {
namespace {

using ServicesTest = PortTest;

// A non-null handle does not tell a new mutex from one that already existed, since CreateMutexW
// succeeds in both cases. Only GetLastError separates them, and it is read before any other system
// call can overwrite it.
TEST_F(ServicesTest, CreateMutexW_NameAlreadyHeld_AlreadyExistsWithHandle) {
    const wchar_t* name = L"KesuSpiderDesktopD2D";
    HANDLE first = CreateMutexW(nullptr, TRUE, name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), 0u);

    HANDLE second = CreateMutexW(nullptr, TRUE, name);  // held by our own open handle
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(port::Live().mutexes, 2);

    // The name stays taken until the last handle to it is closed, so both must go before the next
    // create can report 0. Closing the second handle again fails because it no longer refers to
    // anything.
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_FALSE(CloseHandle(second));
    HANDLE again = CreateMutexW(nullptr, TRUE, name);
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(again);

    // This hold takes the name without counting as a live mutex: the count is back to 0 once our
    // own handle is closed, though the hold is still in place.
    port::HoldMutex(name);  // another process
    HANDLE held = CreateMutexW(nullptr, TRUE, name);
    EXPECT_NE(held, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(held);
    EXPECT_EQ(port::Live().mutexes, 0);
}

TEST_F(ServicesTest, LoadLibraryExW_OnlyShcoreFromSystemDirectory) {
    // Each refused load differs from a good one in a single respect: first the search flag is
    // absent, then the name is another. Both run before LoadShcore so that the check for an
    // unloaded module still means something.
    EXPECT_EQ(LoadLibraryExW(L"shcore.dll", nullptr, 0), nullptr);
    EXPECT_EQ(LoadLibraryExW(L"other.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"shcore.dll"), nullptr);  // not loaded yet
    HMODULE shcore = LoadShcore();
    ASSERT_NE(shcore, nullptr);
    EXPECT_EQ(GetModuleHandleW(L"shcore.dll"), shcore);
    EXPECT_EQ(GetModuleHandleW(nullptr), port::Instance());
}

TEST_F(ServicesTest, GetProcAddress_ExportsOfEachModuleOnly) {
    HMODULE shcore = LoadShcore();
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    ASSERT_NE(user32, nullptr);
    EXPECT_NE(GetProcAddress(shcore, "GetDpiForMonitor"), nullptr);
    EXPECT_NE(GetProcAddress(shcore, "SetProcessDpiAwareness"), nullptr);
    EXPECT_NE(GetProcAddress(user32, "SetProcessDpiAwarenessContext"), nullptr);
    EXPECT_EQ(GetProcAddress(user32, "GetDpiForMonitor"), nullptr);
    EXPECT_EQ(GetProcAddress(shcore, "SetProcessDpiAwarenessContext"), nullptr);

    // The failure is keyed by the export's name, so the other export of the same module is still
    // found.
    port::Fail("GetProcAddress:GetDpiForMonitor");
    EXPECT_EQ(GetProcAddress(shcore, "GetDpiForMonitor"), nullptr);
    EXPECT_NE(GetProcAddress(shcore, "SetProcessDpiAwareness"), nullptr);
}

TEST_F(ServicesTest, DpiAwareness_FailingCallsTakeNoEffect_FirstSuccessfulOneHolds) {
    auto context = Export<DpiAwarenessContextFn>(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext");
    auto shcore = Export<DpiAwarenessFn>(LoadShcore(), "SetProcessDpiAwareness");
    ASSERT_NE(context, nullptr);
    ASSERT_NE(shcore, nullptr);

    // A count of 1 fails just the next call, so the second shcore(2) below goes through. The empty
    // awareness in between shows that a failed call does not use up the one chance to set it.
    port::Fail("SetProcessDpiAwarenessContext", 1);
    port::Fail("SetProcessDpiAwareness", 1);
    EXPECT_FALSE(context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    EXPECT_EQ(shcore(2), E_FAIL);
    EXPECT_EQ(port::DpiAwareness(), "");

    EXPECT_EQ(shcore(2), S_OK);
    EXPECT_EQ(port::DpiAwareness(), "shcore");
    EXPECT_FALSE(context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));  // already set, as on Windows
    SetProcessDPIAware();
    EXPECT_EQ(port::DpiAwareness(), "shcore");

    // Awareness holds once set, so each remaining way of setting it needs a reset first.
    port::Reset();
    context = Export<DpiAwarenessContextFn>(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext");
    EXPECT_TRUE(context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    EXPECT_EQ(port::DpiAwareness(), "context");
    port::Reset();
    SetProcessDPIAware();
    EXPECT_EQ(port::DpiAwareness(), "legacy");
}

TEST_F(ServicesTest, ShellNotifyIconW_AddTwiceOrDeleteMissing_Fails) {
    HWND hwnd = CreateOverlay();
    NOTIFYICONDATAW data{};
    data.cbSize = 976;
    data.hWnd = hwnd;
    data.uID = 1;
    // The flags tell the shell which of the message, icon and tip fields to read. The window and
    // uID together identify the icon, which makes a repeated add with the same data a duplicate.
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_APP + 1;
    data.hIcon = LoadIconW(port::Instance(), MAKEINTRESOURCEW(1));
    lstrcpynW(data.szTip, L"zuvo tip", 128);

    // The first add fails by injection, the second succeeds and the third is refused as a
    // duplicate. A list of one shows that neither refusal left an entry.
    port::Fail("Shell_NotifyIconW", 1);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
    ASSERT_EQ(port::NotifyIcons().size(), 1u);
    const port::NotifyIcon& icon = port::NotifyIcons()[0];
    EXPECT_EQ(icon.tip, L"zuvo tip");
    EXPECT_EQ(icon.callbackMessage, static_cast<UINT>(WM_APP + 1));
    EXPECT_NE(icon.icon, nullptr);

    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_EQ(port::Live().notifyIcons, 0);
}

TEST_F(ServicesTest, LstrcpynW_LongSource_CutAndTerminated) {
    std::wstring source(200, L'x');
    // The size passed counts the terminator, so 127 of the 200 characters fit.
    WCHAR tip[128];
    EXPECT_EQ(lstrcpynW(tip, source.c_str(), 128), tip);
    EXPECT_EQ(std::wstring(tip), std::wstring(127, L'x'));
}

TEST_F(ServicesTest, ShellExecuteW_Open_RecordedAndSucceeds) {
    HINSTANCE result = ShellExecuteW(nullptr, L"open", L"https://zuvo.app/", nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW returns a status dressed as a handle: values above 32 mean success, lower ones
    // are error codes.
    EXPECT_GT(reinterpret_cast<intptr_t>(result), 32);
    EXPECT_EQ(port::ShellExecuted(), std::vector<std::wstring>{L"open https://zuvo.app/"});
}

}  // namespace
}  // namespace porttest
