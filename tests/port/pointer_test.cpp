// Pointer input on the simulated desktop: the hit test of a layered window,
// activation, capture and the cursor.

#include <cstdint>

#include "port_fixture.h"

namespace porttest {
namespace {

// Feeds simulated mouse input to a few windows and checks who receives it, in which order and with
// which coordinates. Input is queued first and routed only when PumpMessages or GetMessageW
// retrieves it. The window procedures append to the shared Log(), which To and MessagesTo filter
// by window, while Forced() fixes the answer to one message. Both outlive a single step, so tests
// clear the log, and set the forced answer where they need one, just before the input they
// measure. Presses that fall through to the desktop are read from port::DesktopClicks().
constexpr const wchar_t* kGrabbingClass = L"PortTestGrabbing";
constexpr int kOverlayWidth = 40;
constexpr int kOverlayHeight = 30;
constexpr DWORD kOverlayExStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

// Logs like LoggingProc, and holds the capture from a press to its release
// as a drag does.
LRESULT CALLBACK GrabbingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Logging comes before the capture calls because ReleaseCapture sends WM_CAPTURECHANGED
    // straight back into this procedure; that entry must follow the WM_LBUTTONUP that caused it.
    const LRESULT result = LoggingProc(hwnd, message, wParam, lParam);
    if (message == WM_LBUTTONDOWN) SetCapture(hwnd);
    if (message == WM_LBUTTONUP && GetCapture() == hwnd) ReleaseCapture();
    return result;
}

// Presents a picture whose left half is opaque and right half fully
// transparent, with the window's corner at `at`.
void PresentHalfOpaque(HWND hwnd, POINT at) {
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, so row y starts at pixel y * kOverlayWidth.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kOverlayWidth, -kOverlayHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // ASSERT_NE returns from the function it stands in, which therefore has to return void; the
    // calling test itself goes on.
    ASSERT_NE(dib, nullptr);
    auto* pixels = static_cast<uint32_t*>(bits);
    // Columns 0 to 19 get alpha 255; columns 20 to 39 are zero in colour as well as alpha, as
    // premultiplied pixels must be.
    for (int y = 0; y < kOverlayHeight; ++y)
        for (int x = 0; x < kOverlayWidth; ++x) pixels[y * kOverlayWidth + x] = x < kOverlayWidth / 2 ? 0xFF2080FFu : 0;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, dib);
    SIZE size{kOverlayWidth, kOverlayHeight};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // This also moves the window to `at`. The system keeps its own copy of the picture, so the
    // bitmap can go right after.
    EXPECT_TRUE(UpdateLayeredWindow(hwnd, nullptr, &at, &size, dc, &source, 0, &blend, ULW_ALPHA));
    // The DC goes first: a bitmap still selected into a DC cannot be deleted.
    DeleteDC(dc);
    DeleteObject(dib);
}

// An overlay at (100, 100), 40x30: opaque where x < 120, transparent from
// x = 120 on; a plain window far away is the foreground window.
class PointerTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        overlay = ShowLayered(L"PortTestClass", {100, 100});
        other = PlainWindow(L"PortTestClass", 500, 500, 10, 10);
        // With the foreground on a window away from the overlay, a press that wrongly activates
        // something is noticed.
        ASSERT_TRUE(SetForegroundWindow(other));
        // Drops whatever creating, showing and activating the windows logged.
        Log().clear();
    }

    static HWND ShowLayered(const wchar_t* className, POINT at) {
        // Only the default class is registered here, and the result is ignored because it may
        // exist already. A caller passing another class name must have registered it beforehand.
        Register(L"PortTestClass");
        HWND hwnd = CreateWindowExW(kOverlayExStyle, className, L"", WS_POPUP, 0, 0, kOverlayWidth, kOverlayHeight,
                                    nullptr, nullptr, port::Instance(), nullptr);
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        PresentHalfOpaque(hwnd, at);
        return hwnd;
    }

    static HWND PlainWindow(const wchar_t* className, int x, int y, int width, int height) {
        return CreateWindowExW(0, className, L"", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                               port::Instance(), nullptr);
    }

    static std::vector<const Received*> To(HWND hwnd) {
        // These pointers lead into Log() itself, so they are good only until the log grows or is
        // cleared; use them before causing further messages.
        std::vector<const Received*> received;
        for (const Received& entry : Log())
            if (entry.hwnd == hwnd) received.push_back(&entry);
        return received;
    }

    static std::vector<UINT> MessagesTo(HWND hwnd) {
        std::vector<UINT> messages;
        for (const Received* entry : To(hwnd)) messages.push_back(entry->message);
        return messages;
    }

    static void Press(int x, int y) {
        port::SetPointer(x, y);
        port::PressButton();
        // Until this pump the press is merely queued; after it the log holds its effects.
        port::PumpMessages();
    }

    static void Release() {
        port::ReleaseButton();
        port::PumpMessages();
    }

    HWND overlay = nullptr;
    HWND other = nullptr;
};

TEST_F(PointerTest, PressButton_OverOverlay_TakenOnlyOnAVisiblePixelThatAnswersClient) {
    struct Case {
        const char* name;
        POINT at;
        DWORD addedExStyle;
        LRESULT hitTest;  // the overlay's answer to WM_NCHITTEST
        std::vector<UINT> overlayGets;
        bool reachesDesktop;
    };
    // HTTRANSPARENT hands the press only to windows of the same thread; the
    // desktop's programs are not, so there the press is lost.
    const Case cases[] = {
        {"transparent to the mouse", {110, 110}, WS_EX_TRANSPARENT, HTCLIENT, {}, true},
        {"fully transparent pixel", {130, 110}, 0, HTCLIENT, {}, true},
        {"outside its rectangle", {140, 110}, 0, HTCLIENT, {}, true},
        {"answers HTTRANSPARENT", {110, 110}, 0, HTTRANSPARENT, {WM_NCHITTEST}, false},
        {"answers HTCLIENT", {110, 110}, 0, HTCLIENT, {WM_NCHITTEST, WM_MOUSEACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The style is built from the base each time, so a bit added for one case does not carry
        // over to the next.
        SetWindowLongPtrW(overlay, GWL_EXSTYLE, kOverlayExStyle | c.addedExStyle);
        Forced() = ForcedResult{WM_NCHITTEST, c.hitTest};
        // The list of clicks grows from case to case, hence a comparison with the count just
        // before the press.
        const size_t clicksBefore = port::DesktopClicks().size();
        Log().clear();

        // With the corner at x = 100, x = 130 is column 30, in the transparent half, and x = 140
        // is the first column past the right edge.
        Press(c.at.x, c.at.y);
        EXPECT_EQ(MessagesTo(overlay), c.overlayGets);
        ASSERT_EQ(port::DesktopClicks().size(), clicksBefore + (c.reachesDesktop ? 1 : 0));
        if (c.reachesDesktop) {
            const port::DesktopClick& click = port::DesktopClicks().back();
            EXPECT_EQ(click.x, c.at.x);
            EXPECT_EQ(click.y, c.at.y);
            EXPECT_TRUE(click.down);
        }
        // This holds even when the overlay takes the press, since it carries WS_EX_NOACTIVATE.
        EXPECT_EQ(port::ForegroundWindow(), other);
        Release();
    }
}

TEST_F(PointerTest, PressButton_OverlayTakesIt_MessagesCarryHitCodeAndClientPoint) {
    Press(110, 112);
    const std::vector<const Received*> received = To(overlay);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(GET_X_LPARAM(received[0]->lParam), 110);  // WM_NCHITTEST: screen point
    EXPECT_EQ(GET_Y_LPARAM(received[0]->lParam), 112);
    // The low word is the hit code, the high word the mouse message that led to the question.
    EXPECT_EQ(received[1]->lParam, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));  // WM_MOUSEACTIVATE
    EXPECT_EQ(received[2]->wParam, reinterpret_cast<WPARAM>(overlay));     // WM_SETCURSOR
    EXPECT_EQ(received[2]->lParam, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    EXPECT_EQ(received[3]->wParam, static_cast<WPARAM>(MK_LBUTTON));  // WM_LBUTTONDOWN: client point
    // Screen (110, 112) less the corner (100, 100).
    EXPECT_EQ(received[3]->lParam, MAKELPARAM(10, 12));
}

TEST_F(PointerTest, PressButton_ThroughOverlayOntoWindowsBelow_LatestTakesItAndIsActivatedUnlessItDeclines) {
    // Created after the top-most overlay, yet below it.
    HWND earlier = PlainWindow(L"PortTestClass", 90, 90, 100, 100);
    // Both plain windows span 90 to 189 each way and so lie under the whole overlay, this one
    // above the earlier one.
    HWND later = PlainWindow(L"PortTestClass", 90, 90, 100, 100);
    Log().clear();

    Press(110, 110);
    EXPECT_EQ(MessagesTo(overlay).back(), static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_TRUE(MessagesTo(later).empty());
    Release();

    struct Case {
        LRESULT mouseActivate;
        HWND foreground;
    };
    // The declining answer has to come first: once `later` has been activated, the foreground
    // would no longer be `other`.
    for (const Case& c : {Case{MA_NOACTIVATE, other}, Case{1 /* MA_ACTIVATE */, later}}) {
        SCOPED_TRACE(c.mouseActivate);
        Forced() = ForcedResult{WM_MOUSEACTIVATE, c.mouseActivate};
        Log().clear();
        // Column 30 of the overlay is transparent, so the press passes through it without even a
        // WM_NCHITTEST.
        Press(130, 110);
        EXPECT_EQ(MessagesTo(later), (std::vector<UINT>{WM_NCHITTEST, WM_MOUSEACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN}));
        // Screen (130, 110) less the window's corner (90, 90).
        EXPECT_EQ(To(later).back()->lParam, MAKELPARAM(40, 20));
        EXPECT_TRUE(MessagesTo(earlier).empty());
        EXPECT_TRUE(MessagesTo(overlay).empty());
        EXPECT_EQ(port::ForegroundWindow(), c.foreground);
        Release();
    }
    EXPECT_TRUE(port::DesktopClicks().empty());
}

// The whole drag is queued before anything is delivered: each message is
// routed when it is retrieved, so the moves and the release already find the
// capture the press took.
TEST_F(PointerTest, DragQueuedAtOnce_MovesAndReleaseReachCaptureWindowWhereverThePointerIs) {
    WNDCLASSEXW grabbing{};
    grabbing.cbSize = sizeof(grabbing);
    grabbing.lpfnWndProc = GrabbingProc;
    grabbing.lpszClassName = kGrabbingClass;
    ASSERT_NE(RegisterClassExW(&grabbing), 0);
    HWND grabber = ShowLayered(kGrabbingClass, {300, 300});
    Log().clear();

    port::SetPointer(310, 310);
    port::PressButton();
    port::MovePointer(250, 280);  // over nothing
    port::MovePointer(110, 110);  // over the overlay's opaque half
    port::ReleaseButton();
    port::PumpMessages();

    // Under capture the moves and the release arrive without WM_NCHITTEST or WM_SETCURSOR before
    // them.
    EXPECT_EQ(MessagesTo(grabber), (std::vector<UINT>{WM_NCHITTEST, WM_MOUSEACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN,
                                                      WM_MOUSEMOVE, WM_MOUSEMOVE, WM_LBUTTONUP, WM_CAPTURECHANGED}));
    const std::vector<const Received*> received = To(grabber);
    ASSERT_EQ(received.size(), 8u);
    EXPECT_EQ(received[4]->wParam, static_cast<WPARAM>(MK_LBUTTON));
    // Client points go negative left of or above the window: 250 - 300 = -50. The signed macro
    // matters, as LOWORD would give 65486.
    EXPECT_EQ(GET_X_LPARAM(received[4]->lParam), -50);
    EXPECT_EQ(GET_Y_LPARAM(received[4]->lParam), -20);
    EXPECT_EQ(GET_X_LPARAM(received[5]->lParam), -190);
    EXPECT_EQ(received[6]->wParam, 0u);  // the button is up
    EXPECT_EQ(GET_Y_LPARAM(received[6]->lParam), -190);
    EXPECT_EQ(received[7]->lParam, 0);  // capture released, nobody took it
    EXPECT_TRUE(MessagesTo(overlay).empty());
    EXPECT_TRUE(port::DesktopClicks().empty());
    EXPECT_EQ(GetCapture(), nullptr);

    port::MovePointer(111, 110);  // no capture any more: hit-tested again
    port::PumpMessages();
    EXPECT_EQ(MessagesTo(overlay), (std::vector<UINT>{WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE}));
    EXPECT_EQ(To(overlay).back()->wParam, 0u);
}

TEST_F(PointerTest, SetCapture_PassesToAnotherWindowOrIsReleased_LoserToldOfTheNewHolder) {
    EXPECT_EQ(SetCapture(overlay), nullptr);
    EXPECT_EQ(SetCapture(overlay), overlay);  // kept: nothing to tell
    EXPECT_EQ(SetCapture(other), overlay);
    EXPECT_EQ(GetCapture(), other);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);

    // Four calls changed or confirmed the holder, yet only two windows lost the capture: the
    // overlay to `other`, then `other` to nobody.
    ASSERT_EQ(Messages(), (std::vector<UINT>{WM_CAPTURECHANGED, WM_CAPTURECHANGED}));
    EXPECT_EQ(Log()[0].hwnd, overlay);
    EXPECT_EQ(Log()[0].lParam, reinterpret_cast<LPARAM>(other));
    EXPECT_EQ(Log()[1].hwnd, other);
    EXPECT_EQ(Log()[1].lParam, 0);

    SetCapture(overlay);
    // Destroying the holder gives up the capture too.
    DestroyWindow(overlay);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(PointerTest, MovePointer_OverWindowOrDesktop_ClassCursorOrArrowIsShown) {
    WNDCLASSEXW handClass{};
    handClass.cbSize = sizeof(handClass);
    // The default procedure answers WM_SETCURSOR by setting the class cursor, which is what this
    // test relies on.
    handClass.lpfnWndProc = DefWindowProcW;
    handClass.hCursor = LoadCursorW(nullptr, IDC_HAND);
    handClass.lpszClassName = L"PortTestHand";
    ASSERT_NE(RegisterClassExW(&handClass), 0);
    PlainWindow(L"PortTestHand", 600, 600, 20, 20);
    EXPECT_EQ(port::CursorName(port::CurrentCursor()), "arrow");

    port::MovePointer(605, 610);
    port::PumpMessages();
    EXPECT_EQ(port::CursorName(port::CurrentCursor()), "hand");
    EXPECT_EQ(port::Pointer().y, 610);
    // No window lies at (5, 5), so the hand must not linger.
    port::MovePointer(5, 5);
    port::PumpMessages();
    EXPECT_EQ(port::CursorName(port::CurrentCursor()), "arrow");
    EXPECT_TRUE(port::DesktopClicks().empty());  // moves are not clicks

    // SetCursor returns the cursor it replaces, so the arrow is read from the result and the empty
    // cursor from the state afterwards.
    EXPECT_EQ(port::CursorName(SetCursor(nullptr)), "arrow");
    EXPECT_EQ(port::CursorName(port::CurrentCursor()), "none");
}

TEST_F(PointerTest, GetMessageW_OnlyInputNobodyTakes_AsksIdleHookAgainInsteadOfEnding) {
    int idleCalls = 0;
    port::SetIdleHook([&] {
        // The first call supplies a move no window takes, leaving GetMessageW nothing to return;
        // it has to ask again, and the second call posts a message it can deliver.
        if (++idleCalls == 1)
            port::MovePointer(5, 5);
        else if (idleCalls == 2)
            PostMessageW(overlay, WM_APP, 0, 0);
    });
    MSG msg;
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
    EXPECT_EQ(idleCalls, 2);
}

}  // namespace
}  // namespace porttest
