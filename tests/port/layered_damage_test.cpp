// What UpdateLayeredWindow copies from the DIB: only the parts reported
// changed since the window last took that DIB at that place, else all of it.

#include <algorithm>
#include <sstream>
#include <string>

#include "internal.h"
#include "port_fixture.h"

// Beside RECT, where the test macros look for them; kept to this file.
static bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static std::ostream& operator<<(std::ostream& out, const RECT& rect) {
    return out << "{" << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom << "}";
}

namespace porttest {
namespace {

using port::detail::MarkDibChanged;

constexpr int kDibWidth = 8;
constexpr int kDibHeight = 6;
constexpr POINT kFirstAt{10, 20};
constexpr SIZE kFirstSize{4, 3};
constexpr POINT kFirstSource{1, 1};

// Each DIB pixel of each frame has a value of its own, so a pixel the
// window kept from the first frame tells itself apart from a copied one.
uint32_t FramePixel(int frame, int x, int y) {
    return static_cast<uint32_t>(frame) << 24 | static_cast<uint32_t>(y * kDibWidth + x);
}

struct Present {
    POINT at;
    SIZE size;
    POINT source;
};

// A layered window and a DIB selected into a memory DC, first presented
// from kFirstSource at kFirstAt.
class LayeredDamageTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        hwnd_ = CreateOverlay(kFirstSize.cx, kFirstSize.cy);
        dc_ = CreateCompatibleDC(nullptr);
        dib_ = NewDib(&bits_);
        SelectObject(dc_, dib_);
    }
    void TearDown() override {
        DeleteDC(dc_);
        DeleteObject(dib_);
        PortTest::TearDown();
    }

    static HBITMAP NewDib(uint32_t** bits) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kDibWidth, -kDibHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* memory = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
        *bits = static_cast<uint32_t*>(memory);
        return dib;
    }

    static void Draw(uint32_t* bits, int frame) {
        for (int y = 0; y < kDibHeight; ++y)
            for (int x = 0; x < kDibWidth; ++x) bits[y * kDibWidth + x] = FramePixel(frame, x, y);
    }

    bool Show(const Present& present) {
        POINT at = present.at;
        SIZE size = present.size;
        POINT source = present.source;
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        return UpdateLayeredWindow(hwnd_, nullptr, &at, &size, dc_, &source, 0, &blend, ULW_ALPHA) != FALSE;
    }

    // The window's pixels as they should stand: those in the copied parts
    // from the second frame at the present's source, the others as the
    // first present took them.
    static std::vector<uint32_t> Expected(const Present& present, const std::vector<RECT>& parts) {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < present.size.cy; ++y) {
            for (int x = 0; x < present.size.cx; ++x) {
                const bool copied = std::any_of(parts.begin(), parts.end(), [&](const RECT& part) {
                    return x >= part.left && x < part.right && y >= part.top && y < part.bottom;
                });
                pixels.push_back(copied ? FramePixel(2, present.source.x + x, present.source.y + y)
                                        : FramePixel(1, kFirstSource.x + x, kFirstSource.y + y));
            }
        }
        return pixels;
    }

    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
    HBITMAP dib_ = nullptr;
    uint32_t* bits_ = nullptr;
};

struct DamageCase {
    const char* name;
    bool firstReported;         // the first frame was reported, so the DIB's changes are known
    std::vector<RECT> reports;  // after the first present, DIB coordinates
    Present second;
    RECT damage;               // window coordinates
    std::vector<RECT> parts;   // within it, the pixels copied
};

class LayeredDamageTable : public LayeredDamageTest, public ::testing::WithParamInterface<DamageCase> {};

// The whole DIB is redrawn between the two presents, so any pixel copied
// beyond the damage shows.
TEST_P(LayeredDamageTable, SecondPresent_CopiesOnlyTheDamage) {
    const DamageCase& c = GetParam();
    Draw(bits_, 1);
    if (c.firstReported) MarkDibChanged(dc_, RECT{0, 0, kDibWidth, kDibHeight});
    ASSERT_TRUE(Show(Present{kFirstAt, kFirstSize, kFirstSource}));
    EXPECT_EQ(State(hwnd_).damage, (RECT{0, 0, kFirstSize.cx, kFirstSize.cy}));

    Draw(bits_, 2);
    for (const RECT& report : c.reports) MarkDibChanged(dc_, report);
    std::ostringstream trace;
    port::SetTrace(&trace);
    ASSERT_TRUE(Show(c.second));
    port::SetTrace(nullptr);

    const port::WindowState& state = State(hwnd_);
    EXPECT_EQ(state.damage, c.damage);
    EXPECT_EQ(state.damageParts, c.parts);
    EXPECT_EQ(state.pixels, Expected(c.second, c.parts));
    EXPECT_EQ(state.presents, 2);
    std::ostringstream line;
    line << "Present " << c.second.at.x << ' ' << c.second.at.y << ' ' << c.second.size.cx << ' ' << c.second.size.cy
         << '\n';
    EXPECT_EQ(trace.str(), line.str());
}

constexpr Present kSame{kFirstAt, kFirstSize, kFirstSource};

INSTANTIATE_TEST_SUITE_P(
    Presents, LayeredDamageTable,
    ::testing::Values(
        DamageCase{"NeverReported_Whole", false, {}, kSame, {0, 0, 4, 3}, {{0, 0, 4, 3}}},
        DamageCase{"EmptyReport_IgnoredSoStillWhole", false, {{3, 3, 3, 5}}, kSame, {0, 0, 4, 3}, {{0, 0, 4, 3}}},
        DamageCase{"Reported_OnlyThatPart", true, {{2, 2, 4, 3}}, kSame, {1, 1, 3, 2}, {{1, 1, 3, 2}}},
        DamageCase{"TwoReports_BothButNothingBetween", true, {{2, 1, 3, 2}, {3, 3, 4, 4}}, kSame, {1, 0, 3, 3},
                   {{1, 0, 2, 1}, {2, 2, 3, 3}}},
        DamageCase{"ReportPastSourceRect_Clipped", true, {{0, 0, 3, 2}}, kSame, {0, 0, 2, 1}, {{0, 0, 2, 1}}},
        DamageCase{"ReportOutsideDib_Ignored", true, {{-9, -9, -8, -8}, {3, 2, 4, 3}}, kSame, {2, 1, 3, 2},
                   {{2, 1, 3, 2}}},
        DamageCase{"ReportOutsideSourceRect_NothingCopied", true, {{6, 0, 8, 6}}, kSame, {0, 0, 0, 0}, {}},
        DamageCase{"NothingReported_NothingCopied", true, {}, kSame, {0, 0, 0, 0}, {}},
        DamageCase{"Moved_Whole", true, {{2, 2, 3, 3}}, {{11, 20}, kFirstSize, kFirstSource}, {0, 0, 4, 3},
                   {{0, 0, 4, 3}}},
        DamageCase{"Resized_Whole", true, {{2, 2, 3, 3}}, {kFirstAt, {3, 3}, kFirstSource}, {0, 0, 3, 3},
                   {{0, 0, 3, 3}}},
        DamageCase{"OtherSourcePoint_Whole", true, {{2, 2, 3, 3}}, {kFirstAt, kFirstSize, {2, 1}}, {0, 0, 4, 3},
                   {{0, 0, 4, 3}}}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// Two DIBs of one size presented in turn: each one's changes say nothing
// about what the other put in the window meanwhile.
TEST_F(LayeredDamageTest, UpdateLayeredWindow_OtherDibOfSameSize_CopiesWhole) {
    Draw(bits_, 1);
    MarkDibChanged(dc_, RECT{0, 0, kDibWidth, kDibHeight});
    ASSERT_TRUE(Show(kSame));
    uint32_t* otherBits = nullptr;
    HBITMAP other = NewDib(&otherBits);
    Draw(otherBits, 2);
    SelectObject(dc_, other);
    MarkDibChanged(dc_, RECT{0, 0, kDibWidth, kDibHeight});
    ASSERT_TRUE(Show(kSame));

    SelectObject(dc_, dib_);
    ASSERT_TRUE(Show(kSame));
    EXPECT_EQ(State(hwnd_).damage, (RECT{0, 0, 4, 3}));
    EXPECT_EQ(State(hwnd_).pixels, Expected(kSame, {}));
    DeleteObject(other);
}

// A present that is refused leaves the window as it was, so the changes
// wait for the next one.
TEST_F(LayeredDamageTest, UpdateLayeredWindow_Refused_KeepsTheChangesForTheNext) {
    Draw(bits_, 1);
    MarkDibChanged(dc_, RECT{0, 0, kDibWidth, kDibHeight});
    ASSERT_TRUE(Show(kSame));
    Draw(bits_, 2);
    MarkDibChanged(dc_, RECT{2, 2, 4, 3});
    port::Fail("UpdateLayeredWindow", 1);
    EXPECT_FALSE(Show(kSame));
    EXPECT_FALSE(Show(Present{kFirstAt, {8, 6}, kFirstSource}));  // reaches past the DIB

    ASSERT_TRUE(Show(kSame));
    EXPECT_EQ(State(hwnd_).damage, (RECT{1, 1, 3, 2}));
    EXPECT_EQ(State(hwnd_).pixels, Expected(kSame, {RECT{1, 1, 3, 2}}));
}

// Without a source only the place changes: nothing is copied, even what
// the DIB reports, and the next present from the DIB still gets it.
TEST_F(LayeredDamageTest, UpdateLayeredWindow_NoSource_NothingCopied) {
    Draw(bits_, 1);
    MarkDibChanged(dc_, RECT{0, 0, kDibWidth, kDibHeight});
    ASSERT_TRUE(Show(kSame));
    Draw(bits_, 2);
    MarkDibChanged(dc_, RECT{2, 2, 4, 3});
    POINT at = kFirstAt;
    ASSERT_TRUE(UpdateLayeredWindow(hwnd_, nullptr, &at, nullptr, nullptr, nullptr, 0, nullptr, ULW_ALPHA));
    EXPECT_EQ(State(hwnd_).damage, (RECT{0, 0, 0, 0}));
    EXPECT_EQ(State(hwnd_).pixels, Expected(kSame, {}));
    EXPECT_EQ(State(hwnd_).presents, 2);

    ASSERT_TRUE(Show(kSame));
    EXPECT_EQ(State(hwnd_).damage, (RECT{1, 1, 3, 2}));
}

}  // namespace
}  // namespace porttest
