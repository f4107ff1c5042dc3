// Xft.dpi read from RESOURCE_MANAGER strings through Xlib's resource matching.
#include <gtest/gtest.h>

#include <string>

#include "x11/xft_dpi.h"

namespace {

using port::x11::DpiFromResources;

// Both a value read from the resources and the fallback show up in expected: 96 is what the
// function returns when it finds no usable dpi. The name becomes the suffix of the generated test
// name, so googletest needs it to be unique and made of letters, digits or underscores.
struct DpiCase {
    const char* name;
    const char* resources;
    int expected;
};

class DpiFromResourcesTable : public ::testing::TestWithParam<DpiCase> {};

TEST_P(DpiFromResourcesTable, Resources_GiveDpi)
{
    EXPECT_EQ(DpiFromResources(GetParam().resources), GetParam().expected);
}

// The last rows fix the accepted range at 24 to 960, both ends included. Just outside it, 23.4 and
// 960.5 give 96 instead of being clamped to the nearer end. Precedence is Xlib's: in
// TightBeatsLoose both entries match, and the more specific Xft.dpi wins with 110.
INSTANTIATE_TEST_SUITE_P(
    Resources, DpiFromResourcesTable,
    ::testing::Values(DpiCase{"TabSeparated", "Xft.dpi:\t96\n", 96},
                      DpiCase{"Decimal", "Xft.dpi: 144.0\n", 144},
                      DpiCase{"RoundsToNearest", "Xft.dpi: 119.6\n", 120},
                      DpiCase{"HalfRoundsUp", "Xft.dpi: 143.5\n", 144},
                      DpiCase{"AmongOthers", "Xcursor.size:\t24\nXft.dpi:\t168\nXft.antialias:\t1\n", 168},
                      DpiCase{"TrailingText", "Xft.dpi: 144 dpi\n", 144},
                      DpiCase{"LooseBinding", "Xft*dpi: 120\n", 120},
                      DpiCase{"AnyProgram", "*dpi: 192\n", 192},
                      DpiCase{"TightBeatsLoose", "*dpi: 192\nXft.dpi: 110\n", 110},
                      DpiCase{"OtherProgramOnly", "Emacs.dpi: 200\n", 96},
                      DpiCase{"OnlyOtherResources", "Xft.antialias:\t1\nXft.hinting:\t1\n", 96},
                      DpiCase{"Empty", "", 96},
                      DpiCase{"Garbage", "Xft.dpi: lots\n", 96},
                      DpiCase{"NotResourceSyntax", "\x01\x02 dpi = 144 ;;\n", 96},
                      DpiCase{"Zero", "Xft.dpi: 0\n", 96},
                      DpiCase{"Negative", "Xft.dpi: -120\n", 96},
                      DpiCase{"Huge", "Xft.dpi: 10000\n", 96},
                      DpiCase{"NotANumber", "Xft.dpi: nan\n", 96},
                      DpiCase{"LowestKept", "Xft.dpi: 24\n", 24},
                      DpiCase{"BelowLowest", "Xft.dpi: 23.4\n", 96},
                      DpiCase{"HighestKept", "Xft.dpi: 960\n", 960},
                      DpiCase{"AboveHighest", "Xft.dpi: 960.5\n", 96}),
    [](const ::testing::TestParamInfo<DpiCase>& info) { return std::string(info.param.name); });

// Xlib's XResourceManagerString returns null when the property is not set, so null has to end in
// the same 96 as the empty string.
TEST(DpiFromResources, NullString_DefaultDpi)
{
    EXPECT_EQ(DpiFromResources(nullptr), 96);
}

}  // namespace
