// Device contexts and DIB sections.

#include "port_fixture.h"

namespace porttest {
namespace {

using GdiTest = PortTest;

// A negative height means top-down rows, with the top row first in memory; callers pass the sign
// themselves.
BITMAPINFO Header(LONG width, LONG height, WORD bitCount = 32) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, bitCount, BI_RGB, 0, 0, 0, 0, 0};
    return info;
}

TEST_F(GdiTest, CreateDIBSection_UnsupportedHeader_FailsWithNoBits) {
    // Each header breaks one condition: 24 bits per pixel, zero width, negative width, zero
    // height, and a positive height, which means bottom-up rows.
    const BITMAPINFO cases[] = {Header(8, -8, 24), Header(0, -8), Header(-8, -8), Header(8, 0), Header(8, 8)};
    for (const BITMAPINFO& info : cases) {
        SCOPED_TRACE(::testing::Message() << info.bmiHeader.biWidth << "x" << info.bmiHeader.biHeight << "@"
                                          << info.bmiHeader.biBitCount);
        // Starts as a non-null address, so that finding null afterwards proves the failed call
        // cleared it.
        void* bits = &bits;
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    EXPECT_EQ(port::Live().bitmaps, 0);
}

TEST_F(GdiTest, CreateDIBSection_TopDown32Bit_ZeroedPixels) {
    BITMAPINFO info = Header(5, -3);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    const auto* pixels = static_cast<const uint32_t*>(bits);
    // 5 x 3 gives 15 pixels; at 4 bytes each the rows need no padding, so they can be read as one
    // run.
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 15), std::vector<uint32_t>(15, 0));
    DeleteObject(dib);
}

TEST_F(GdiTest, DeleteObject_BitmapSelected_RefusedUntilDCIsGone) {
    BITMAPINFO info = Header(2, -2);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    EXPECT_NE(SelectObject(first, dib), nullptr);  // the DC's default bitmap
    EXPECT_EQ(SelectObject(second, dib), nullptr);  // already selected elsewhere

    // Refused while the first DC holds the bitmap. Deleting that DC frees it, and the second DC
    // does not matter because its selection was turned down.
    EXPECT_FALSE(DeleteObject(dib));
    EXPECT_TRUE(DeleteDC(first));
    EXPECT_TRUE(DeleteObject(dib));
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_FALSE(DeleteDC(second));
    // The refused calls above must not have changed the counters either.
    EXPECT_EQ(port::Live().Total(), 0);
}

// Each kind of DC has its own way out: ReleaseDC for one from GetDC, DeleteDC for one from
// CreateCompatibleDC. The wrong call is refused and leaves the DC alive, as the later correct
// release of the screen DC shows.
TEST_F(GdiTest, ReleaseDC_OnlyScreenDCsFromGetDC) {
    HDC screen = GetDC(nullptr);
    HDC memoryDC = CreateCompatibleDC(screen);
    ASSERT_NE(memoryDC, nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, memoryDC), 0);
    EXPECT_FALSE(DeleteDC(screen));
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
    DeleteDC(memoryDC);
    EXPECT_EQ(port::Live().dcs, 0);
}

}  // namespace
}  // namespace porttest
