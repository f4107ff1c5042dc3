// zuvo-preview: its command line, monitor layouts and scripts, and whole
// virtual runs of the real program with their trace, state and pictures.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "frame_preview.h"
#include "options.h"
#include "png_writer.h"
#include "run_preview.h"
#include "script.h"
#include "sheet_preview.h"
#include "support/trace.h"

namespace fs = std::filesystem;

namespace {

// The message of the InputError that `action` throws; empty when none.
std::string InputErrorOf(const std::function<void()>& action)
{
    // Another exception type is not caught and fails the calling test. An expected message
    // compared with the empty result of a silent action fails as well, so a missing error cannot
    // pass for the right one.
    try {
        action();
    } catch (const preview::InputError& error) {
        return error.what();
    }
    return "";
}

// Nine significant digits are enough to tell any two floats apart, so comparing the text compares
// the exact value. 0.05f comes out as 0.0500000007, not 0.05.
std::string Formatted(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// n steps of the 50 ms tick, summed as the tick sums them.
std::string AnimTimeAfter(int ticks)
{
    // Repeated float addition rounds at each step, so 0.05f times the tick count could differ in
    // the last digits and fail the text comparison. Zero ticks give "0".
    float time = 0.0f;
    for (int i = 0; i < ticks; ++i) {
        time += 0.05f;
    }
    return Formatted(time);
}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The raw value of a key of the state object, as written.
std::string StateValue(const std::string& json, const std::string& key)
{
    // The line break and two spaces tie the match to a key at the start of a line of the object,
    // and the closing quote keeps "effect" from matching "effectFade". For a line holding
    // "effect": 5 with a comma after it, the result is 5 without the comma.
    const std::string label = "\n  \"" + key + "\": ";
    const size_t at = json.find(label);
    if (at == std::string::npos) {
        return "<missing>";
    }
    const size_t start = at + label.size();
    std::string value = json.substr(start, json.find('\n', start) - start);
    if (!value.empty() && value.back() == ',') {
        value.pop_back();
    }
    return value;
}

// The tick number of every frame header of a trace.
std::vector<int> FrameTicks(const std::vector<std::string>& trace)
{
    std::vector<int> ticks;
    for (const std::string& line : trace) {
        // sscanf counts the converted numbers, so a header such as "frame 4 tick 6 animTime 0.3"
        // gives 2 and adds 6, while a drawing call gives 0 and is passed over. The word after the
        // tick does not affect the count.
        int frame = 0;
        int tick = 0;
        if (std::sscanf(line.c_str(), "frame %d tick %d animTime", &frame, &tick) == 2) {
            ticks.push_back(tick);
        }
    }
    return ticks;
}

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // premultiplied again, as Cairo reads a PNG
};

// A file that cannot be read gives an image of 0 by 0 with no pixels, so callers have to check the
// size or emptiness before comparing two images. Cairo's error surface still has to be destroyed,
// which the common exit does.
PngImage ReadPng(const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    PngImage image;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        image.width = cairo_image_surface_get_width(surface);
        image.height = cairo_image_surface_get_height(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int row = 0; row < image.height; ++row) {
            // The stride counts bytes, so the row is found on the byte pointer and only then read
            // as 32-bit pixels. Copying width pixels drops whatever padding follows a row.
            const uint32_t* line = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(row) * stride);
            image.pixels.insert(image.pixels.end(), line, line + image.width);
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

// A scratch directory per test, and a fresh desktop before and after (a run
// leaves the DPI entry point behind in start-up's global).
class PreviewRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in the string itself, so the pattern has to be a
        // mutable buffer, and it holds the real directory name afterwards.
        std::string pattern = (fs::path(::testing::TempDir()) / "zuvo-preview-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        port::Reset();
    }
    void TearDown() override
    {
        g_getDpiForMonitor = nullptr;
        port::Reset();
        // With an error code, remove_all reports a failed deletion there instead of throwing out
        // of the teardown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::string WriteScript(const std::string& text) const
    {
        const std::string path = Path("script.txt");
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before a run opens it. Each call replaces the script written before it in the same
        // test.
        std::ofstream(path) << text;
        return path;
    }

    // The files left in the scratch directory.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        // Directories are listed as entries of their own, and the iterator does not follow
        // directory symlinks by default. That matters where a test links back to this directory,
        // which would otherwise be walked again. The order of iteration is unspecified, hence the
        // sort.
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            names.push_back(fs::relative(entry.path(), dir_).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Both streams are emptied first, so after a second call they hold the output of that call
    // alone.
    int Main(const std::vector<std::string>& args)
    {
        out_.str("");
        err_.str("");
        return preview::Main(args, out_, err_);
    }

    fs::path dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

// ---- command line -----------------------------------------------------------

struct BadCommandLine {
    std::vector<std::string> args;
    const char* named;  // the message must contain this
};

TEST(PreviewCommandLine, BadInput_MessageNamesTheProblem)
{
    const std::vector<std::string> frame = {"frame", "--effect", "1", "--time", "0", "--focus", "1,2",
                                            "--origin", "0,0", "--scale", "1"};
    // Starts from a complete command, so the extra option is the one thing wrong with it. Since
    // the base already has --time, adding "--time 2" makes it the second one.
    const auto frameWith = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = frame;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // Several frame rows leave out required options on purpose: a bad value is reported before a
    // missing option. "--time nan" without --focus must therefore complain about nan, while
    // "--time 1" alone gets as far as the missing --effect.
    const BadCommandLine rows[] = {
        {{}, "no command"},
        {{"show", "--out", "all.png"}, "unknown command 'show'"},
        {{"sheet"}, "sheet needs --out"},
        {{"sheet", "--out"}, "--out needs a value"},
        {{"sheet", "--png", "all.png"}, "unknown option '--png' for sheet"},
        {{"sheet", "--out", "a.png", "--out", "b.png"}, "--out is given twice"},
        {{"compare"}, "compare needs --out"},
        {{"compare", "--out", "a.png", "--painter", "own"}, "unknown option '--painter' for compare"},
        {{"run", "--bogus", "1"}, "unknown option '--bogus' for run"},
        {{"run", "--out", "x"}, "'--out'"},
        {{"run", "--ticks"}, "--ticks needs a value"},
        {{"run", "--ticks", "5", "--ticks", "6"}, "--ticks is given twice"},
        {{"run", "--ticks", "12x"}, "--ticks: '12x' is not a whole number"},
        {{"run", "--ticks", "-1"}, "--ticks: -1 is out of range"},
        {{"run", "--seed", "4294967296"}, "--seed: 4294967296 is out of range"},
        {{"run", "--seed", ""}, "--seed: '' is not a whole number"},
        {{"run", "--effect", "10"}, "--effect: 10 is out of range (0 to 9)"},
        {{"run", "--effect", "-1"}, "--effect: -1 is out of range"},
        {{"run", "--effect", "Spider"}, "unknown effect 'Spider'"},
        {{"run", "--monitors", "0,0,1920@96"}, "--monitors: '0,0,1920@96'"},
        {{"run", "--pointer", "5"}, "--pointer: '5' is not X,Y"},
        {{"run", "--pointer", "5,40000"}, "--pointer: 40000 is out of range"},
        {{"frame", "--out", "x"}, "unknown option '--out' for frame"},
        {{"frame", "--time", "1"}, "frame needs --effect"},
        {{"frame", "--effect", "1"}, "frame needs --time"},
        {frameWith({"--time", "2"}), "--time is given twice"},
        {{"frame", "--effect", "1", "--time", "nan"}, "--time: 'nan' is not a finite number"},
        {{"frame", "--effect", "1", "--time", "1e99"}, "--time: '1e99' is not a finite number"},
        {{"frame", "--effect", "1", "--focus", "1;2"}, "--focus: '1;2' is not X,Y"},
        {frameWith({"--fade", "1.5"}), "--fade: 1.5 is not between 0 and 1"},
        {frameWith({"--lock", "-0.1"}), "--lock: -0.1 is not between 0 and 1"},
        {frameWith({"--size", "0x10"}), "--size: 0 is out of range"},
        {frameWith({"--size", "640"}), "--size: '640' is not WxH"},
        {{"frame", "--effect", "1", "--scale", "0"}, "--scale: 0 is not above 0"},
    };
    for (const BadCommandLine& row : rows) {
        // If the parser accepts a row, the message is empty and the search for the expected text
        // fails, so acceptance is caught along with wrong wording.
        const std::string message = InputErrorOf([&] { preview::ParseCommandLine(row.args); });
        EXPECT_NE(message.find(row.named), std::string::npos) << "message: '" << message << "'";
    }
}

TEST(PreviewCommandLine, Run_PointerDefaultsToCentreOfFirstMonitor)
{
    // The first monitor spans -1920 to 0 and -100 to 980, so its centre is (-960, 440). Its
    // negative coordinates show that the default follows the order of the list and not the monitor
    // at the origin.
    const preview::CommandLine line =
        preview::ParseCommandLine({"run", "--monitors", "-1920,-100,0,980@144;0,0,1920,1080@96"});
    ASSERT_EQ(line.kind, preview::CommandKind::Run);
    EXPECT_EQ(line.run.pointer.x, -960);
    EXPECT_EQ(line.run.pointer.y, 440);
    EXPECT_EQ(line.run.seed, 1u);
    EXPECT_EQ(line.run.ticks, 100u);
    EXPECT_EQ(line.run.effect, Silk);

    // The seed is the largest 32-bit value and the tick count is zero, both accepted limits. The
    // pointer's leading minus must be read as part of the value, not as the start of another
    // option.
    const preview::CommandLine pointed = preview::ParseCommandLine(
        {"run", "--pointer", "-5,7", "--seed", "4294967295", "--ticks", "0", "--effect", "planet"});
    EXPECT_EQ(pointed.run.pointer.x, -5);
    EXPECT_EQ(pointed.run.pointer.y, 7);
    EXPECT_EQ(pointed.run.seed, 4294967295u);
    EXPECT_EQ(pointed.run.ticks, 0u);
    EXPECT_EQ(pointed.run.effect, Planet);
}

TEST(PreviewCommandLine, Frame_OptionalFieldsDefaultAndValuesParse)
{
    const preview::CommandLine line = preview::ParseCommandLine(
        {"frame", "--effect", "Gears", "--time", "2.25", "--focus", "-10.5,20", "--origin", "3,4", "--scale", "1.5"});
    ASSERT_EQ(line.kind, preview::CommandKind::Frame);
    const preview::FrameOptions& frame = line.frame;
    EXPECT_EQ(frame.effect, Gears);
    EXPECT_EQ(frame.time, 2.25f);
    EXPECT_EQ(frame.focusX, -10.5f);
    EXPECT_EQ(frame.focusY, 20.0f);
    EXPECT_EQ(frame.originX, 3.0f);
    EXPECT_EQ(frame.originY, 4.0f);
    EXPECT_EQ(frame.scale, 1.5f);
    EXPECT_EQ(frame.fade, 1.0f);
    EXPECT_EQ(frame.lock, 0.0f);
    EXPECT_EQ(frame.drag, 0.0f);
    // The default size equals the size of one tile of the sheet, which the sheet tests below cut
    // out as 560 by 427.
    EXPECT_EQ(frame.width, 560);
    EXPECT_EQ(frame.height, 427);

    const preview::CommandLine sized = preview::ParseCommandLine({"frame", "--effect", "0", "--time", "0", "--focus",
                                                                  "0,0", "--origin", "0,0", "--scale", "2", "--size",
                                                                  "64x48", "--fade", "0.5", "--drag", "1"});
    EXPECT_EQ(sized.frame.width, 64);
    EXPECT_EQ(sized.frame.height, 48);
    EXPECT_EQ(sized.frame.fade, 0.5f);
    EXPECT_EQ(sized.frame.drag, 1.0f);
}

TEST(PreviewCommandLine, Sheet_OutIsTheFile)
{
    const preview::CommandLine line = preview::ParseCommandLine({"sheet", "--out", "docs/sheet.png"});
    EXPECT_EQ(line.kind, preview::CommandKind::Sheet);
    EXPECT_EQ(line.sheet.out, "docs/sheet.png");
}

// The painter each drawing command was given, Own when none was.
port::PainterKind PainterOf(const std::vector<std::string>& args)
{
    // Commands other than run and frame fall through to the sheet's field, so this helper suits
    // the three commands that take --painter. compare refuses that option.
    const preview::CommandLine line = preview::ParseCommandLine(args);
    switch (line.kind) {
    case preview::CommandKind::Run:
        return line.run.painter;
    case preview::CommandKind::Frame:
        return line.frame.painter;
    default:
        return line.sheet.painter;
    }
}

TEST(PreviewCommandLine, Painter_OwnByDefaultOrNamedInAnyCase_BadValueExit2NamingIt)
{
    const std::vector<std::string> frame = {"frame", "--effect", "1",   "--time",  "0", "--focus",
                                            "1,2",   "--origin", "0,0", "--scale", "1"};
    // The three commands are complete without a painter, so the first check sees the default and
    // the others differ from it by the added option alone.
    for (const std::vector<std::string>& command : {std::vector<std::string>{"run"}, frame,
                                                    std::vector<std::string>{"sheet", "--out", "a.png"}}) {
        const auto with = [&](const std::string& painter) {
            std::vector<std::string> args = command;
            args.insert(args.end(), {"--painter", painter});
            return args;
        };
        EXPECT_EQ(PainterOf(command), port::PainterKind::Own) << command[0];
        EXPECT_EQ(PainterOf(with("own")), port::PainterKind::Own) << command[0];
        EXPECT_EQ(PainterOf(with("cairo")), port::PainterKind::Cairo) << command[0];
        EXPECT_EQ(PainterOf(with("Cairo")), port::PainterKind::Cairo) << command[0];
        // The value is taken as it stands: a trailing blank is not trimmed, and an empty string is
        // an unknown painter rather than a request for the default.
        for (const char* bad : {"gpu", "", "cairo "}) {
            std::ostringstream out;
            std::ostringstream err;
            EXPECT_EQ(preview::Main(with(bad), out, err), 2) << command[0] << " '" << bad << "'";
            EXPECT_EQ(err.str(),
                      "zuvo-preview: --painter: unknown painter '" + std::string(bad) + "' (own or cairo)\n");
        }
    }
}

TEST(PreviewCommandLine, Effect_NumberOrEnumeratorInAnyCase)
{
    // The numbers 0 and 9 are the two ends of the accepted range, and the names are matched
    // without regard to case.
    const std::pair<const char*, Effect> rows[] = {
        {"0", Silk},          {"9", Planet},           {"silk", Silk},      {"CUBE", Cube},
        {"Nebula", Nebula},   {"tacticalLOCK", TacticalLock}, {"fireflies", Fireflies},
        {"HexShield", HexShield}, {"gyroscope", Gyroscope}, {"Bubbles", Bubbles},
    };
    for (const auto& [text, effect] : rows) {
        EXPECT_EQ(preview::ParseEffect(text, "--effect"), effect) << text;
    }
    // A name must match as a whole, so "Silk2" is not taken for Silk. A number may not carry a
    // plus sign, although 3 by itself is within the range.
    EXPECT_NE(InputErrorOf([] { preview::ParseEffect("Silk2", "--effect"); }), "");
    EXPECT_NE(InputErrorOf([] { preview::ParseEffect("+3", "--effect"); }), "");
}

// ---- monitor layouts --------------------------------------------------------

TEST(PreviewMonitors, Layout_ParsedInOrderFirstIsPrimary)
{
    // Blanks around the separators are accepted. The monitor at the origin comes second here, so a
    // parser that sorted by position or moved the origin monitor to the front would fail.
    const std::vector<port::MonitorSpec> monitors =
        preview::ParseMonitors("-1280,-200,0,824@120; 0,0,1920,1080@96 ;1920,0,4480,1440@0", "--monitors");
    ASSERT_EQ(monitors.size(), 3u);
    EXPECT_EQ(monitors[0].rect.left, -1280);
    EXPECT_EQ(monitors[0].rect.top, -200);
    EXPECT_EQ(monitors[0].rect.right, 0);
    EXPECT_EQ(monitors[0].rect.bottom, 824);
    EXPECT_EQ(monitors[0].dpi, 120u);
    EXPECT_EQ(monitors[1].rect.right, 1920);
    EXPECT_EQ(monitors[1].dpi, 96u);
    EXPECT_EQ(monitors[2].rect.left, 1920);
    EXPECT_EQ(monitors[2].rect.bottom, 1440);
    EXPECT_EQ(monitors[2].dpi, 0u);  // a monitor that reports no DPI
}

TEST(PreviewMonitors, Malformed_MessageNamesTheEntry)
{
    // A semicolon after the last monitor starts another entry, which is then empty and refused. A
    // rectangle needs width and height above zero: 1920 to 1920 is empty, and so is one whose
    // bottom lies above its top.
    const std::pair<const char*, const char*> rows[] = {
        {"", "empty monitor entry"},
        {"0,0,1920,1080@96;", "empty monitor entry"},
        {"0,0,1920,1080", "'0,0,1920,1080' is not left,top,right,bottom@dpi"},
        {"0,0,1920,1080@", "'' is not a whole number"},
        {"0,0,1920,1080@96@96", "is not left,top,right,bottom@dpi"},
        {"0,0,1920@96", "'0,0,1920@96' is not left,top,right,bottom@dpi"},
        {"0,0,1920,1080,5@96", "'0,0,1920,1080,5@96' is not"},
        {"a,0,1920,1080@96", "'a' is not a whole number"},
        {"0,0,1920,1080@-96", "-96 is out of range"},
        {"0,0,1920,1080@9.5", "'9.5' is not a whole number"},
        {"1920,0,1920,1080@96", "'1920,0,1920,1080@96' is empty"},
        {"0,1080,1920,0@96", "is empty"},
        {"0,0,40000,1080@96", "40000 is out of range"},
    };
    for (const auto& [text, named] : rows) {
        // A lambda may not capture a structured binding before C++20 (clang refuses).
        const auto& entry = text;
        const std::string message = InputErrorOf([&] { preview::ParseMonitors(entry, "--monitors"); });
        // rfind with start position 0 can match only at the beginning, so this tests that the
        // message starts with the option's name.
        EXPECT_EQ(message.rfind("--monitors: ", 0), 0u) << "'" << text << "' gave '" << message << "'";
        EXPECT_NE(message.find(named), std::string::npos) << "'" << text << "' gave '" << message << "'";
    }
}

// ---- scripts ------------------------------------------------------------------

TEST(PreviewScript, EveryEvent_ParsedAndOrderedByTickThenLine)
{
    std::istringstream text(
        "# a comment line\n"
        "\n"
        "5 command 1001   # pause\n"
        "0 move -20 30\n"
        "5 tray 517\n"
        "2 menu 2004\n"
        "3 display 0,0,1280,720@96; 1280,0,3200,1080@144\n"
        "   4   devicelost\n"
        "1 down\n"
        "1 up\n"
        "6 taskbar\n");
    const preview::Script script = preview::ParseScript(text, "s.txt");
    using preview::EventKind;
    const std::vector<std::pair<uint32_t, EventKind>> expected = {
        {0, EventKind::Move}, {1, EventKind::Down},       {1, EventKind::Up},      {2, EventKind::Menu},
        {3, EventKind::Display}, {4, EventKind::DeviceLost}, {5, EventKind::Command}, {5, EventKind::Tray},
        {6, EventKind::Taskbar},
    };
    ASSERT_EQ(script.events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(script.events[i].tick, expected[i].first) << i;
        EXPECT_EQ(script.events[i].kind, expected[i].second) << i;
    }
    EXPECT_EQ(script.events[0].point.x, -20);
    EXPECT_EQ(script.events[0].point.y, 30);
    EXPECT_EQ(script.events[0].line, 4);
    EXPECT_EQ(script.events[3].id, 2004u);
    ASSERT_EQ(script.events[4].monitors.size(), 2u);
    EXPECT_EQ(script.events[4].monitors[1].dpi, 144u);
    EXPECT_EQ(script.events[6].id, 1001u);
    EXPECT_EQ(script.events[6].line, 3);
    EXPECT_EQ(script.events[7].id, 517u);
}

TEST(PreviewScript, MalformedLine_MessageNamesFileLineAndProblem)
{
    // Event names are case sensitive, unlike effect and painter names, so "Move" is unknown. The
    // arguments are counted before they are used, and a missing argument is reported by count
    // rather than as an empty number.
    const std::pair<const char*, const char*> rows[] = {
        {"1 jump", "s.txt:2: unknown event 'jump'"},
        {"move 1 2", "s.txt:2: tick: 'move' is not a whole number"},
        {"-1 up", "s.txt:2: tick: -1 is out of range"},
        {"3", "s.txt:2: no event after the tick"},
        {"1 move 5", "s.txt:2: move takes 2 arguments, not 1"},
        {"1 move 5 6 7", "s.txt:2: move takes 2 arguments, not 3"},
        {"1 move 5 y", "s.txt:2: move Y: 'y' is not a whole number"},
        {"1 command", "s.txt:2: command takes 1 argument, not 0"},
        {"1 command 70000", "s.txt:2: command: 70000 is out of range (0 to 65535)"},
        {"1 tray right", "s.txt:2: tray: 'right' is not a whole number"},
        {"1 menu 1 2", "s.txt:2: menu takes 1 argument, not 2"},
        {"1 display", "s.txt:2: display needs a monitor layout"},
        {"1 display 0,0@96", "s.txt:2: display: '0,0@96' is not left,top,right,bottom@dpi"},
        {"1 devicelost now", "s.txt:2: devicelost takes 0 arguments, not 1"},
        {"1 down 5", "s.txt:2: down takes 0 arguments"},
        {"1 Move 1 2", "s.txt:2: unknown event 'Move'"},
    };
    for (const auto& [line, named] : rows) {
        std::istringstream text(std::string("0 move 1 1\n") + line + "\n2 devicelost\n");
        const std::string message = InputErrorOf([&] { preview::ParseScript(text, "s.txt"); });
        EXPECT_EQ(message.rfind(named, 0), 0u) << "'" << line << "' gave '" << message << "'";
    }
}

TEST(PreviewScript, RunCannotCarryOut_MessageNamesLine)
{
    const std::pair<const char*, const char*> rows[] = {
        {"1 move 1 1\n11 move 2 2\n", "s.txt:2: tick 11 is after the run's last period (10)"},
        {"# press\n3 down\n11 up\n", "s.txt:3: tick 11 is after the run's last period (10)"},
    };
    for (const auto& [text, named] : rows) {
        std::istringstream in(text);
        const preview::Script script = preview::ParseScript(in, "s.txt");
        EXPECT_EQ(InputErrorOf([&] { preview::CheckScriptForRun(script, 10); }), named);
    }
    // The limit is inclusive: with ten periods an event at tick 10 is still carried out, and 11 is
    // the first to be refused.
    std::istringstream last("10 move 1 1\n");
    const preview::Script script = preview::ParseScript(last, "s.txt");
    EXPECT_EQ(InputErrorOf([&] { preview::CheckScriptForRun(script, 10); }), "");
}

TEST_F(PreviewRunTest, LoadScript_MissingOrDirectory_CannotRead)
{
    // On Linux, opening a directory for reading can succeed and only the read itself fails. The
    // directory case makes sure that it does not pass for an empty script.
    EXPECT_EQ(InputErrorOf([&] { preview::LoadScript(Path("none.txt")); }).rfind("cannot read script ", 0), 0u);
    EXPECT_EQ(InputErrorOf([&] { preview::LoadScript(dir_.string()); }).rfind("cannot read script ", 0), 0u);
}

// ---- runs -----------------------------------------------------------------------

TEST_F(PreviewRunTest, Trace_EachFrameHeaderThenItsDrawingCallsInOrder)
{
    preview::RunOptions options;
    options.ticks = 3;
    options.trace = Path("trace.txt");
    preview::RunPreview(options);

    const std::vector<std::string> trace = Lines(options.trace);
    // Each header starts a new group and the lines after it belong to that frame. The assertion
    // inside the loop also keeps back() from being called on an empty vector.
    std::vector<std::vector<std::string>> frames;
    for (const std::string& line : trace) {
        if (line.rfind("frame ", 0) == 0) {
            frames.emplace_back();
        }
        ASSERT_FALSE(frames.empty()) << "a line before the first header: " << line;
        frames.back().push_back(line);
    }
    ASSERT_EQ(frames.size(), 3u);
    for (size_t n = 0; n < frames.size(); ++n) {
        const std::vector<std::string>& frame = frames[n];
        // This run presents one frame in each period, so frame number and tick number agree and
        // both count from 1. In runs that pause or fade out they drift apart.
        const int number = static_cast<int>(n) + 1;
        EXPECT_EQ(frame[0], "frame " + std::to_string(number) + " tick " + std::to_string(number) + " animTime " +
                                AnimTimeAfter(number));
        // Six is the header plus the five lines checked below. With fewer, the checks from the
        // front and from the back would look at the same line.
        ASSERT_GE(frame.size(), 6u);
        EXPECT_EQ(frame[1], "BeginDraw");
        EXPECT_EQ(frame[2].rfind("SetTransform ", 0), 0u) << frame[2];
        EXPECT_EQ(frame[3].rfind("Clear ", 0), 0u) << frame[3];
        EXPECT_EQ(frame[frame.size() - 2], "EndDraw 0x00000000");
        EXPECT_EQ(frame.back().rfind("Present ", 0), 0u) << frame.back();
    }
}

TEST_F(PreviewRunTest, State_EveryFieldOfTheRecordAfterTheLastPeriod)
{
    preview::RunOptions options;
    // Two monitors side by side, so the virtual width of 3840 differs from the width of either one
    // and the pointer's default can be told apart from the middle of the whole desktop.
    options.monitors = {{{0, 0, 1920, 1080}, 96}, {{1920, 0, 3840, 1080}, 96}};
    options.effect = Cube;
    options.seed = 1000;
    options.ticks = 4;
    options.state = Path("state.json");
    preview::RunPreview(options);

    const std::string json = Contents(options.state);
    ASSERT_EQ(json.front(), '{');
    for (const char* key :
         {"timerId", "surfaceWidth", "surfaceHeight", "virtualWidth", "virtualHeight", "windowLeft", "windowTop",
          "focusX", "focusY", "hubX", "hubY", "targetX", "targetY", "wanderSpeed", "velocityX", "velocityY",
          "wanderPhase", "targetAge", "hasTarget", "hubPlaced", "dragging", "dragOffsetX", "dragOffsetY",
          "dragTension", "cursorX", "cursorY", "cursorSeen", "paused", "effect", "animTime", "lastTickMs", "scale",
          "dpi", "monitors", "anchors", "neighbours", "neighbourOriginX", "neighbourOriginY", "lockProgress",
          "cursorSpeed", "lastCursorX", "lastCursorY", "haveLastCursor", "effectFade", "randomSwitch",
          "switchLatched", "trayAdded", "presentedFrames"}) {
        // StateValue answers "<missing>" for an absent key, and a key whose value is empty would
        // still pass. The values are checked one by one below.
        EXPECT_NE(StateValue(json, key), "<missing>") << key;
    }
    EXPECT_EQ(StateValue(json, "effect"), "1");
    EXPECT_EQ(StateValue(json, "animTime"), AnimTimeAfter(4));
    EXPECT_EQ(StateValue(json, "lastTickMs"), "1200");  // the seed, then four periods of 50 ms
    EXPECT_EQ(StateValue(json, "monitors"), "[[0,0,1920,1080],[1920,0,3840,1080]]");
    EXPECT_EQ(StateValue(json, "virtualWidth"), "3840");
    EXPECT_EQ(StateValue(json, "cursorX"), "960");  // the pointer rests at the first monitor's centre
    EXPECT_EQ(StateValue(json, "cursorY"), "540");
    EXPECT_EQ(StateValue(json, "paused"), "false");
    EXPECT_EQ(StateValue(json, "trayAdded"), "true");
    EXPECT_EQ(StateValue(json, "timerId"), "1");
    EXPECT_EQ(StateValue(json, "presentedFrames"), "4");  // the resting pointer leaves the effect visible
    EXPECT_EQ(json.substr(json.size() - 3), "\n}\n");
}

TEST_F(PreviewRunTest, PauseCommand_PausedPeriodsDeliverNoTicks)
{
    struct Row {
        const char* script;
        std::vector<int> frameTicks;  // resuming draws a frame of its own before the tick
        int ticks;
        const char* paused;
    };
    // A command takes effect before the tick of its own period, so pausing at 3 leaves frames 1
    // and 2. Resuming at 6 draws once at once and once for the tick, which gives 6 twice, then 7
    // and 8: six frames from five ticks. An event at tick 0 comes before the first period, so
    // nothing is drawn.
    const Row rows[] = {
        {"3 command 1001\n", {1, 2}, 2, "true"},
        {"3 command 1001\n6 command 1001\n", {1, 2, 6, 6, 7, 8}, 5, "false"},
        {"0 command 1001\n", {}, 0, "true"},
    };
    for (const Row& row : rows) {
        preview::RunOptions options;
        options.ticks = 8;
        options.script = WriteScript(row.script);
        options.trace = Path("trace.txt");
        options.state = Path("state.json");
        preview::RunPreview(options);

        EXPECT_EQ(FrameTicks(Lines(options.trace)), row.frameTicks) << row.script;
        const std::string json = Contents(options.state);
        EXPECT_EQ(StateValue(json, "paused"), row.paused) << row.script;
        // The animation time advances with delivered ticks, not with elapsed periods. The second
        // row runs eight periods and loses 3, 4 and 5, so the sum has five steps, and the extra
        // frame drawn on resuming adds none.
        EXPECT_EQ(StateValue(json, "animTime"), AnimTimeAfter(row.ticks))
            << row.script;
    }
}

TEST_F(PreviewRunTest, TrayMenuChoice_ReachesTheProgramAndTicksGoOn)
{
    preview::RunOptions options;
    options.ticks = 3;
    // The choice has to be known before the tray click opens the menu. Both events share tick 2,
    // so this relies on events of one tick keeping the order of their lines.
    options.script = WriteScript("2 menu 2005\n2 tray 517\n");
    options.state = Path("state.json");
    options.trace = Path("trace.txt");
    preview::RunPreview(options);

    EXPECT_EQ(StateValue(Contents(options.state), "effect"), "5");
    EXPECT_EQ(FrameTicks(Lines(options.trace)), (std::vector<int>{1, 2, 3}));
}

// In a cursor effect the overlay lets every click through, also where it
// draws right under the resting pointer.
TEST_F(PreviewRunTest, ScriptPressAndRelease_WhereOverlayLetsClicksThrough_ReachTheDesktop)
{
    preview::RunOptions options;
    options.effect = Cube;
    options.ticks = 4;
    // The pointer arrives in period 1 and then stays, so the effect has frames in which to follow
    // it before the press in period 3.
    options.script = WriteScript("1 move 700 400\n3 down\n4 up\n");
    options.state = Path("state.json");
    preview::RunPreview(options);

    // The clicks that went past the overlay stay readable after the run has returned, until the
    // fixture resets the desktop. Press and release must both be there, or the desktop would be
    // left with half a click.
    const std::vector<port::DesktopClick>& clicks = port::DesktopClicks();
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].x, 700);
    EXPECT_EQ(clicks[0].y, 400);
    EXPECT_TRUE(clicks[0].down);
    EXPECT_EQ(clicks[1].x, 700);
    EXPECT_FALSE(clicks[1].down);
    const std::string json = Contents(options.state);
    EXPECT_EQ(StateValue(json, "cursorX"), "700");
    EXPECT_EQ(StateValue(json, "cursorY"), "400");
}

TEST_F(PreviewRunTest, Frames_OnePngPerPresentedFrameInANewDirectory)
{
    preview::RunOptions options;
    options.ticks = 3;
    // Neither directory of this path exists yet, so the run has to create both levels. The list of
    // files below contains them as entries, next to the pictures.
    options.frames = Path("shots/run1");
    options.png = Path("last.png");
    preview::RunPreview(options);

    EXPECT_EQ(Files(), (std::vector<std::string>{"last.png", "shots", "shots/run1", "shots/run1/frame-00001.png",
                                                 "shots/run1/frame-00002.png", "shots/run1/frame-00003.png"}));
    const PngImage last = ReadPng(options.png);
    // The picture has the size of the overlay's surface, not of the monitor it is shown on.
    EXPECT_EQ(last.width, 560);
    EXPECT_EQ(last.height, 427);
}

// Run and frame both hand the painter on: Cairo's antialiasing differs from
// ours somewhere, and without the option the pixels are ours.
TEST_F(PreviewRunTest, PainterOption_ChoosesWhoDrawsThePictures)
{
    const std::vector<std::string> commands[] = {
        {"run", "--ticks", "2"},
        {"frame", "--effect", "Cube", "--time", "2.4", "--focus", "280,213", "--origin", "0,0", "--scale", "1"},
    };
    for (const std::vector<std::string>& command : commands) {
        std::vector<PngImage> pictures;
        // The empty list stands for the command without the option, so picture 0 is the default, 1
        // is own and 2 is cairo. The file number is taken from the pictures read so far, which
        // gives each run a file of its own.
        for (const std::vector<std::string>& painter :
             {std::vector<std::string>{}, {"--painter", "own"}, {"--painter", "cairo"}}) {
            std::vector<std::string> args = command;
            args.insert(args.end(), painter.begin(), painter.end());
            const std::string png = Path("picture" + std::to_string(pictures.size()) + ".png");
            args.insert(args.end(), {"--png", png});
            ASSERT_EQ(Main(args), 0) << err_.str();
            pictures.push_back(ReadPng(png));
        }
        // An unreadable file would give an empty image, and two of those would count as equal
        // below, so this has to hold first.
        ASSERT_FALSE(pictures[0].pixels.empty()) << command[0];
        EXPECT_EQ(pictures[0].pixels, pictures[1].pixels) << command[0];
        // With the widths equal, the difference in pixels comes from the drawing and not from
        // pictures of different size.
        EXPECT_EQ(pictures[0].width, pictures[2].width) << command[0];
        EXPECT_NE(pictures[0].pixels, pictures[2].pixels) << command[0];
    }
}

// A cursor effect under a pointer that keeps moving stays faded out: after
// the first empty frame nothing is presented until the pointer rests and the
// effect fades back in, and a tick that presents nothing leaves no trace
// lines and no picture.
TEST_F(PreviewRunTest, CursorEffectFadedOut_QuietTicksWriteNoFrameAndNoTrace)
{
    std::string script;
    // The pointer goes from x 640 at tick 1 to x 1080 at tick 12, 40 pixels in each 50 ms period.
    // From tick 13 on it rests, and the remaining periods up to 30 give the effect time to return.
    for (int tick = 1; tick <= 12; ++tick) {
        script += std::to_string(tick) + " move " + std::to_string(600 + 40 * tick) + " 500\n";
    }
    preview::RunOptions options;
    options.effect = Cube;
    options.ticks = 30;
    options.script = WriteScript(script);
    options.trace = Path("trace.txt");
    options.frames = Path("shots");
    options.state = Path("state.json");
    preview::RunPreview(options);

    const std::vector<std::string> trace = Lines(options.trace);
    const std::vector<int> ticks = FrameTicks(trace);
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_EQ(ticks[0], 1);  // faded in a little before the pointer's speed is known
    EXPECT_EQ(ticks[1], 2) << "the first empty frame is shown";
    EXPECT_GT(ticks[2], 12) << "no frame while the pointer moves";
    // Together with the check that the last frame is tick 30, this leaves no gap between the first
    // frame after the pause and the end of the run.
    for (size_t n = 3; n < ticks.size(); ++n) {
        EXPECT_EQ(ticks[n], ticks[n - 1] + 1) << "every frame once the effect is back";
    }
    EXPECT_EQ(ticks.back(), 30);
    // A quiet tick that began a drawing pass and then dropped it would add a BeginDraw without a
    // header. Equal counts rule that out, and the same holds for Present.
    EXPECT_EQ(CallsIn(trace, "BeginDraw").size(), ticks.size());
    EXPECT_EQ(CallsIn(trace, "Present").size(), ticks.size());
    const std::vector<std::string> files = Files();
    // The directory itself is listed as "shots" without a slash, so the prefix counts just the
    // pictures inside it.
    EXPECT_EQ(static_cast<size_t>(std::count_if(files.begin(), files.end(),
                                                [](const std::string& name) { return name.rfind("shots/", 0) == 0; })),
              ticks.size());
    EXPECT_EQ(StateValue(Contents(options.state), "presentedFrames"), std::to_string(ticks.size()));
}

// The last word of each line is where a carriage return would stick.
TEST_F(PreviewRunTest, ScriptWithCrlfLineEnds_RunsAsWithLfEnds)
{
    // The commands at 3 and 5 pause and resume, and the tray event at 6 pauses again. The final
    // state is paused only if all three were read, so losing the last line would show there.
    const std::vector<std::string> lines = {"0 move 700 400 # start", "2 display 0,0,1280,720@96; 1280,0,3200,1080@144",
                                            "3 command 1001", "5 command 1001", "6 tray 515"};
    // The trace and the state of a run of the script with these line ends.
    const auto runWith = [&](const std::string& end) {
        std::string text;
        for (const std::string& line : lines) {
            text += line + end;
        }
        EXPECT_EQ(Main({"run", "--ticks", "7", "--script", WriteScript(text), "--trace", Path("trace.txt"),
                        "--state", Path("state.json")}),
                  0)
            << err_.str();
        // The contents are copied out before the next call, because the second run writes to the
        // same three files.
        return std::make_pair(Contents(Path("trace.txt")), Contents(Path("state.json")));
    };
    const auto [lfTrace, lfState] = runWith("\n");
    const auto [crlfTrace, crlfState] = runWith("\r\n");
    EXPECT_EQ(crlfTrace, lfTrace);
    EXPECT_EQ(crlfState, lfState);
    EXPECT_EQ(StateValue(crlfState, "monitors"), "[[0,0,1280,720],[1280,0,3200,1080]]");
    EXPECT_EQ(StateValue(crlfState, "paused"), "true");
}

TEST_F(PreviewRunTest, MalformedScript_Exit2AndNothingRunsOrIsWritten)
{
    const std::string script = WriteScript("1 move 1 1\n2 jump\n");
    const int status = Main({"run", "--script", script, "--state", Path("state.json"), "--trace",
                             Path("trace.txt"), "--frames", Path("frames")});
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err_.str(), "zuvo-preview: " + script + ":2: unknown event 'jump'\n");
    EXPECT_EQ(Files(), std::vector<std::string>{"script.txt"});
    // No program window and a clock still at zero show that the program was never started, not
    // merely stopped early.
    EXPECT_EQ(port::FindWindowByClass(L"KesuSpiderD2D"), nullptr);
    EXPECT_EQ(port::Now(), 0u);
}

TEST_F(PreviewRunTest, ProgramExitsBeforeTheLastPeriod_Exit1AndNothingWritten)
{
    // The command makes the program end in period 2 although five were asked for. That is a failed
    // run with status 1, while bad input gives 2.
    const std::string script = WriteScript("2 command 1002\n");
    const int status = Main({"run", "--ticks", "5", "--script", script, "--state", Path("state.json"), "--trace",
                             Path("trace.txt"), "--png", Path("last.png"), "--frames", Path("frames")});
    EXPECT_EQ(status, 1);
    EXPECT_NE(err_.str().find("during period 2"), std::string::npos) << err_.str();
    // Four kinds of output were requested and a first period had already passed, yet only the
    // script may be left: unfinished results are removed, the new frames directory included.
    EXPECT_EQ(Files(), std::vector<std::string>{"script.txt"});
}

TEST_F(PreviewRunTest, UnwritableOutput_Exit1BeforeAnythingRuns)
{
    // The parent directory of a state file is not created, unlike that of --frames. The file has
    // to be opened or tried before the run starts, since the window must not exist afterwards.
    const int status = Main({"run", "--state", Path("missing/state.json")});
    EXPECT_EQ(status, 1);
    EXPECT_NE(err_.str().find("missing/state.json"), std::string::npos) << err_.str();
    EXPECT_EQ(port::FindWindowByClass(L"KesuSpiderD2D"), nullptr);
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(PreviewRunTest, Frame_SurfaceOfTheGivenSizeAndHeaderedTrace)
{
    preview::FrameOptions options;
    options.effect = Cube;
    options.time = 2.5f;
    options.focusX = 100;
    options.focusY = 80;
    options.scale = 1.5f;
    options.width = 64;
    options.height = 48;
    options.png = Path("frame.png");
    options.trace = Path("frame.txt");
    preview::FramePreview(options);

    const std::vector<std::string> trace = Lines(options.trace);
    ASSERT_GE(trace.size(), 4u);
    EXPECT_EQ(trace[0], "frame 1 tick 0 animTime 2.5");
    EXPECT_EQ(trace[1], "BeginDraw");
    // The scale stands on the diagonal and the last two numbers are the shift, which is zero here.
    // The focus point does not enter the transform.
    EXPECT_EQ(trace[2], "SetTransform 1.5 0 0 1.5 0 0");
    // A single frame goes straight to a picture, so its trace ends with EndDraw and has no Present
    // line after it.
    EXPECT_EQ(trace.back(), "EndDraw 0x00000000");
    const PngImage image = ReadPng(options.png);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    EXPECT_EQ(port::Live().Total(), 0);  // the record's factory and surface are released
}

// ---- hostile input -------------------------------------------------------------

// The options `frame` cannot do without, then `extra`.
std::vector<std::string> FrameArgs(const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {"frame", "--effect", "1",   "--time",  "0", "--focus",
                                     "1,2",   "--origin", "0,0", "--scale", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// One line: a newline at the end and no control character before it.
bool IsOneLine(const std::string& text)
{
    // The bytes are compared as unsigned, so those of UTF-8 letters from 0x80 up are not taken for
    // negative values below 0x20. The test for empty text comes first because back() needs a
    // character.
    return !text.empty() && text.back() == '\n' &&
           std::none_of(text.begin(), text.end() - 1, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

TEST_F(PreviewRunTest, HostileValue_MessageIsOneShortLineWithAnEscapedPrefix)
{
    constexpr size_t kShortLine = 320;  // the longest wording, with a shown value of escaped bytes
    // A million nines and more: too many for any integer type and far too many to print, so the
    // value must be refused and also cut in the message.
    const std::string huge(1 << 20, '9');
    const std::string shown(preview::kShownLength, '9');
    // One byte short of the limit, so that the first byte of a two-byte letter after it would be
    // the last one shown.
    const std::string letters(preview::kShownLength - 1, 'a');
    struct Row {
        std::vector<std::string> args;
        std::string named;
    };
    // The limit applies to the shown value as a whole. The two dashes of the option and the "1."
    // of the fade use up two of its characters, so two fewer nines are expected there.
    const Row rows[] = {
        {{"run", "--ticks", huge}, "--ticks: " + shown + "... is out of range"},
        {{"run", "--" + huge, "1"}, "unknown option '--" + shown.substr(2) + "...' for run"},
        {{"run", "--seed", "12\r"}, "--seed: '12\\r' is not a whole number"},
        {{"run", "--monitors", "0,0,1920,1080@96\t\x1b"}, "--monitors: '96\\t\\x1B' is not a whole number"},
        {{"run", "--script", "no\nsuch.txt"}, "cannot read script no\\nsuch.txt"},
        {{"run", "--script", WriteScript("1 " + huge + "\r\n")}, ":1: unknown event '" + shown + "...'"},
        // The cut falls inside the two bytes of an e acute: the letter goes whole.
        {{"run", "--effect", letters + "\xC3\xA9"}, "unknown effect '" + letters + "...'"},
        {FrameArgs({"--fade", "1." + huge}), "--fade: 1." + shown.substr(2) + "... is not between 0 and 1"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Main(row.args), 2) << row.named;
        const std::string message = err_.str();
        EXPECT_TRUE(IsOneLine(message)) << message;
        EXPECT_NE(message.find(row.named), std::string::npos) << message.substr(0, 300);
        EXPECT_LT(message.size(), kShortLine) << row.named;
    }
}

TEST_F(PreviewRunTest, EmptyOutputPath_Exit2NamingTheOptionAndNothingWritten)
{
    const std::string state = Path("state.json");
    // Most rows also name a usable state or trace file. Nothing may appear in the directory, so
    // the empty path has to be found before any other output is created.
    const std::pair<std::vector<std::string>, const char*> rows[] = {
        {{"run", "--ticks", "1", "--png", "", "--state", state}, "--png: the path is empty"},
        {{"run", "--ticks", "1", "--state", ""}, "--state: the path is empty"},
        {{"run", "--ticks", "1", "--trace", "", "--state", state}, "--trace: the path is empty"},
        {{"run", "--ticks", "1", "--frames", "", "--state", state}, "--frames: the path is empty"},
        {{"run", "--ticks", "1", "--script", "", "--state", state}, "--script: the path is empty"},
        {FrameArgs({"--png", "", "--trace", Path("frame.txt")}), "--png: the path is empty"},
        {FrameArgs({"--trace", ""}), "--trace: the path is empty"},
        {{"sheet", "--out", ""}, "--out: the path is empty"},
    };
    for (const auto& [args, named] : rows) {
        EXPECT_EQ(Main(args), 2) << named;
        EXPECT_EQ(err_.str(), std::string("zuvo-preview: ") + named + "\n");
        EXPECT_EQ(Files(), std::vector<std::string>{}) << named;
    }
}

TEST_F(PreviewRunTest, SameOutputPathTwice_Exit2NamingBothAndNothingWritten)
{
    // The link leads back to the scratch directory, so "link/a" and "a" are one file under two
    // spellings that no comparison of text would match.
    fs::create_directory(dir_ / "sub");
    fs::create_directory_symlink(dir_, dir_ / "link");
    const std::vector<std::string> before = Files();
    // The files do not exist yet, so they cannot be compared by identity on disk and the paths
    // have to be resolved. The message names the options in a fixed order, whichever came first:
    // "--state link/a --png a" still says --png and --state. A state file inside the frames
    // directory is refused if a picture could have its name.
    const std::pair<std::vector<std::string>, const char*> rows[] = {
        {{"run", "--png", Path("a"), "--state", Path("a")}, "--png and --state name the same path"},
        {{"run", "--trace", Path("a"), "--state", Path("./a")}, "--trace and --state name the same path"},
        {{"run", "--png", Path("a"), "--trace", Path("sub/../a")}, "--png and --trace name the same path"},
        {{"run", "--state", Path("link/a"), "--png", Path("a")}, "--png and --state name the same path"},
        {{"run", "--frames", Path("shots"), "--png", Path("shots/")}, "--png and --frames name the same path"},
        {{"run", "--frames", Path("sub"), "--state", Path("sub/frame-00002.png")},
         "is one of the pictures --frames writes"},
        {FrameArgs({"--png", Path("f"), "--trace", Path("sub/../f")}), "--png and --trace name the same path"},
    };
    for (const auto& [args, named] : rows) {
        EXPECT_EQ(Main(args), 2) << named;
        EXPECT_NE(err_.str().find(named), std::string::npos) << err_.str();
        EXPECT_EQ(Files(), before) << named;
    }
    EXPECT_EQ(port::FindWindowByClass(L"KesuSpiderD2D"), nullptr);

    // Names that merely share a beginning do not clash. The script may be the same path as the
    // picture, because the check compares outputs with each other, not with the input. A refusal
    // would throw here and fail the test.
    const preview::CommandLine apart = preview::ParseCommandLine({"run", "--png", Path("a.png"), "--state",
                                                                  Path("a.json"), "--trace", Path("a.txt"),
                                                                  "--frames", Path("a"), "--script", Path("a.png")});
    EXPECT_EQ(apart.run.frames, Path("a"));
}

// ---- interruption ---------------------------------------------------------------

// zuvo-preview as a child process, its standard error into a file, with
// SIGINT and SIGTERM at their default handling whatever the test runner's
// are. Killed and reaped when it goes, if it still runs.
class PreviewChild {
public:
    PreviewChild(const std::vector<std::string>& args, const std::string& errPath)
    {
        // argv points into these strings, so the vector must not change once the pointers are
        // taken. The list has to end with a null pointer, as for exec.
        std::vector<std::string> words = {ZUVO_PREVIEW_PROGRAM};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The file is opened in the child before the program starts, so even its first message is
        // caught, and an old file is emptied.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A signal that the parent ignores stays ignored across exec, and shells start some
        // background jobs with SIGINT ignored. Without the reset, the child could start with the
        // signals this test sends switched off.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // The set of blocked signals is inherited too, and a blocked signal would stay pending
        // until the patience runs out. An empty mask lets it through.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        // posix_spawn applies the two sets above only if their flags are given here.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        // posix_spawn returns the error number itself. After a failure the process id is
        // unspecified, so it is set back to -1, the value that Started and the destructor read as
        // no child.
        if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    PreviewChild(const PreviewChild&) = delete;
    PreviewChild& operator=(const PreviewChild&) = delete;
    ~PreviewChild()
    {
        if (pid_ > 0) {
            // SIGKILL cannot be caught, so the wait that follows ends soon, and it collects the
            // child so that no zombie is left. This is the way out when an assertion leaves the
            // test early.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool Started() const { return pid_ > 0; }
    // Needs a started child that has not been reaped. With -1, kill would address every process
    // the user may signal.
    void Signal(int number) const { kill(pid_, number); }

    // The wait status once it has ended; none if it runs on past `patience`.
    std::optional<int> Ended(std::chrono::seconds patience)
    {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs and its id once it has ended, so
        // polling does not block. The call that succeeds also reaps the child, and its status can
        // be fetched just this once.
        const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, patience);
        if (!ended) {
            return std::nullopt;
        }
        // Once reaped, the number may be given to another process, so it is dropped here to keep
        // the destructor from killing a stranger.
        pid_ = -1;
        return status;
    }

    // Polls `done` until it holds; false if it does not within `patience`.
    static bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds patience)
    {
        // The steady clock is not moved by changes of the system time. The condition is tested
        // before the deadline, so it gets at least one try even with no patience at all.
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    pid_t pid_ = -1;
};

bool HoldsAFrame(const fs::path& directory)
{
    // The directory may not exist yet while the child is starting. With an error code the iterator
    // is then simply at its end, and the answer is false instead of an exception.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(directory, ignored)) {
        if (entry.path().filename().string().rfind("frame-", 0) == 0) {
            return true;
        }
    }
    return false;
}

// A run far longer than the test, stopped once its first frame is on disk:
// every temporary file goes, and the frames folder too unless it was there
// before (then only this run's files in it go).
TEST_F(PreviewRunTest, InterruptedRun_RemovesWhatItMadeAndExitsWith128PlusSignal)
{
    constexpr std::chrono::seconds kPatience(60);  // a sanitizer build starts slowly
    struct Row {
        int signal;
        const char* frames;
        bool folderExists;
    };
    // SIGTERM is 15 and SIGINT is 2, so the expected exit codes are 143 and 130. In the first row
    // two directory levels are created and both have to go; in the second the folder and the file
    // in it must stay.
    const Row rows[] = {
        {SIGTERM, "new/shots", false},
        {SIGINT, "shots", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frames);
        const fs::path frames = dir_ / row.frames;
        if (row.folderExists) {
            fs::create_directories(frames);
            std::ofstream(frames / "mine.txt") << "kept\n";
        }
        // Taken before the child's error file exists, which is why that file is removed again
        // before the lists are compared.
        const std::vector<std::string> before = Files();
        const std::string errPath = Path("stderr.txt");
        {
            // The largest tick count the option takes, so the run cannot finish by itself within
            // the patience and its end has to come from the signal.
            PreviewChild child({"run", "--ticks", "4294967295", "--frames", frames.string(), "--png",
                                Path("last.png"), "--trace", Path("trace.txt"), "--state", Path("state.json")},
                               errPath);
            ASSERT_TRUE(child.Started());
            // Once a picture is on disk, the run has its outputs under way and there is something
            // to remove. A signal sent right after the start could arrive before anything was
            // made.
            ASSERT_TRUE(PreviewChild::WaitUntil([&] { return HoldsAFrame(frames); }, kPatience));
            child.Signal(row.signal);
            const std::optional<int> status = child.Ended(kPatience);
            ASSERT_TRUE(status.has_value()) << "still running after the signal";
            // The child must catch the signal, clean up and exit by itself. If the signal killed
            // it, WIFEXITED would be false and the exit status would have no meaning.
            ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
            EXPECT_EQ(WEXITSTATUS(*status), 128 + row.signal);
        }
        EXPECT_EQ(Contents(errPath), "zuvo-preview: interrupted by signal " + std::to_string(row.signal) +
                                         "; nothing was written\n");
        fs::remove(errPath);
        EXPECT_EQ(Files(), before);
    }
}

// ---- the sheet ------------------------------------------------------------------

// One tile of the sheet: the frame's pixels and the label band under it.
struct SheetTile {
    std::vector<uint32_t> frame;
    std::vector<uint32_t> label;
};

std::vector<uint32_t> Region(const PngImage& image, int left, int top, int width, int height)
{
    // The rectangle has to lie inside the image, as nothing is checked here. The fixtures ensure
    // it by asserting the size of the whole picture before each test.
    std::vector<uint32_t> pixels;
    for (int y = top; y < top + height; ++y) {
        const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width + left;
        pixels.insert(pixels.end(), row, row + width);
    }
    return pixels;
}

SheetTile TileOf(const PngImage& sheet, int effect)
{
    // Tiles run left to right and then down. With five columns effect 7 is in column 2 of the
    // second row: left is 1120 and top is 427 plus one label band.
    const int left = (effect % preview::kSheetColumns) * 560;
    const int top = (effect / preview::kSheetColumns) * (427 + preview::kLabelHeight);
    return {Region(sheet, left, top, 560, 427), Region(sheet, left, top + 427, 560, preview::kLabelHeight)};
}

// Pixels unlike the background farther than `radius` from the frame's
// centre, where the focus point is.
int DrawnBeyond(const std::vector<uint32_t>& frame, float radius)
{
    int drawn = 0;
    for (int y = 0; y < 427; ++y) {
        for (int x = 0; x < 560; ++x) {
            // Distances are measured from pixel centres, hence the half, to the middle of a 560 by
            // 427 frame at (280, 213.5). Pixel (280, 213) is thus 0.5 away. Comparing squares
            // gives the same answer without a root.
            const float dx = static_cast<float>(x) + 0.5f - 280.0f;
            const float dy = static_cast<float>(y) + 0.5f - 213.5f;
            const uint32_t pixel = frame[static_cast<size_t>(y) * 560 + static_cast<size_t>(x)];
            if (dx * dx + dy * dy > radius * radius && pixel != preview::kSheetBackground) {
                ++drawn;
            }
        }
    }
    return drawn;
}

bool Differs(const std::vector<uint32_t>& pixels)
{
    // One pixel unlike the background is enough, so this tells a blank area from a drawn one but
    // says nothing about what was drawn.
    return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p != preview::kSheetBackground; });
}

// The sheet is drawn once, through the command line, for every test of it.
class PreviewSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        port::Reset();
        std::string pattern = (fs::path(::testing::TempDir()) / "zuvo-sheet-XXXXXX").string();
        // A failed assertion leaves this function early, and the status stays at -1. SetUp then
        // fails each test instead of letting it look at an empty picture.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const std::string path = (fs::path(pattern) / "sheet.png").string();
        std::ostringstream out;
        std::ostringstream err;
        status_ = preview::Main({"sheet", "--out", path}, out, err);
        message_ = err.str();
        // Read right after the command returns and before the desktop is reset, so it counts what
        // the drawing itself left alive.
        liveAfter_ = port::Live().Total();
        sheet_ = ReadPng(path);
        std::error_code ignored;
        fs::remove_all(pattern, ignored);
        port::Reset();
    }

    void SetUp() override
    {
        ASSERT_EQ(status_, 0) << message_;
        // These sizes are what make the tile rectangles valid: five tiles across, two rows down,
        // each tile with its label band below the frame.
        ASSERT_EQ(sheet_.width, 5 * 560);
        ASSERT_EQ(sheet_.height, 2 * (427 + preview::kLabelHeight));
    }

    static int status_;
    static std::string message_;
    static int liveAfter_;
    static PngImage sheet_;
};

// googletest makes a new fixture object for every test, so the shared results have to be static.
// The -1 means that the command has not run.
int PreviewSheetTest::status_ = -1;
std::string PreviewSheetTest::message_;
int PreviewSheetTest::liveAfter_ = -1;
PngImage PreviewSheetTest::sheet_;

TEST_F(PreviewSheetTest, AllTenEffects_LabelledTilesFiveToARowOnTheBackground)
{
    // The first pixel is the corner of the first frame, the last one the end of the last label
    // band. Both must stay clear of drawing and text.
    EXPECT_EQ(sheet_.pixels.front(), preview::kSheetBackground);
    EXPECT_EQ(sheet_.pixels.back(), preview::kSheetBackground);
    for (int e = 0; e < kEffectCount; ++e) {
        EXPECT_TRUE(Differs(TileOf(sheet_, e).label))
            << "no label under " << preview::EffectName(static_cast<Effect>(e));
    }
    EXPECT_EQ(liveAfter_, 0);  // every tile's factory and surface are released
}

// The silk reaches out to its anchors; each cursor effect draws more than the
// hub marker at the resting pointer, and no two tiles are alike.
TEST_F(PreviewSheetTest, EachTile_DrawsItsOwnEffectAroundTheFocus)
{
    // Leaves out a disc of 16 pixels around the focus, so a tile that shows nothing but the marker
    // counts as empty.
    constexpr float kBeyondMarker = 16.0f;
    std::vector<std::vector<uint32_t>> frames;
    for (int e = 0; e < kEffectCount; ++e) {
        frames.push_back(TileOf(sheet_, e).frame);
        EXPECT_GT(DrawnBeyond(frames.back(), kBeyondMarker), 0) << preview::EffectName(static_cast<Effect>(e));
    }
    EXPECT_GT(DrawnBeyond(frames[Silk], 150.0f), 0) << "the strands reach the anchors";
    for (int a = 0; a < kEffectCount; ++a) {
        // Starting after `a` compares each pair once, 45 pairs for ten effects, and never a frame
        // with itself.
        for (int b = a + 1; b < kEffectCount; ++b) {
            EXPECT_TRUE(frames[a] != frames[b]) << preview::EffectName(static_cast<Effect>(a)) << " and "
                                                << preview::EffectName(static_cast<Effect>(b)) << " look the same";
        }
    }
}

// ---- the comparison ---------------------------------------------------------------

// How far apart two frames look: the mean over their pixels of the largest
// channel difference, 0 to 255.
double Distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // Both frames must have the same number of pixels, since `b` is read at the indices of `a`.
    // For 0xFF102030 and 0xFF10203A the largest channel difference is 10. If that is the one
    // differing pixel in 100, the distance is 0.1.
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        int largest = 0;
        for (const int shift : {0, 8, 16, 24}) {
            largest = std::max(largest, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                                                 static_cast<int>((b[i] >> shift) & 0xFF)));
        }
        sum += largest;
    }
    return a.empty() ? 0.0 : sum / static_cast<double>(a.size());
}

// The comparison is drawn once, through the command line, for every test of it.
class PreviewCompareTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        port::Reset();
        std::string pattern = (fs::path(::testing::TempDir()) / "zuvo-compare-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const std::string path = (fs::path(pattern) / "painters.png").string();
        std::ostringstream out;
        std::ostringstream err;
        status_ = preview::Main({"compare", "--out", path}, out, err);
        message_ = err.str();
        liveAfter_ = port::Live().Total();
        picture_ = ReadPng(path);
        std::error_code ignored;
        fs::remove_all(pattern, ignored);
        port::Reset();
    }

    void SetUp() override
    {
        ASSERT_EQ(status_, 0) << message_;
        ASSERT_EQ(picture_.width, preview::kCompareColumns * preview::kTileWidth);
        ASSERT_EQ(picture_.height, preview::kCompareRows * (preview::kTileHeight + preview::kLabelHeight));
    }

    static SheetTile Tile(int effect, int column)
    {
        // Each effect has a row and each painter a column, so the effect number alone sets the top
        // edge, counted in steps of a frame plus its label band.
        const int left = column * preview::kTileWidth;
        const int top = effect * (preview::kTileHeight + preview::kLabelHeight);
        return {Region(picture_, left, top, preview::kTileWidth, preview::kTileHeight),
                Region(picture_, left, top + preview::kTileHeight, preview::kTileWidth, preview::kLabelHeight)};
    }

    static int status_;
    static std::string message_;
    static int liveAfter_;
    static PngImage picture_;
};

int PreviewCompareTest::status_ = -1;
std::string PreviewCompareTest::message_;
int PreviewCompareTest::liveAfter_ = -1;
PngImage PreviewCompareTest::picture_;

// Each row shows one effect twice, labelled, by two painters that differ in
// their antialiasing only: our frame is nearer Cairo's frame of the same
// effect than Cairo's frame of any other, and close to it outright.
TEST_F(PreviewCompareTest, EachEffect_BothSidesDrawnLabelledAndAlikeButNotTheSame)
{
    constexpr double kAlike = 0.25;  // the painters stay under 0.06; another effect is over 1
    for (int e = 0; e < kEffectCount; ++e) {
        const char* name = preview::EffectName(static_cast<Effect>(e));
        const SheetTile cairo = Tile(e, preview::kCairoColumn);
        const SheetTile own = Tile(e, preview::kOwnColumn);
        // Two blank frames would be very close to each other, so both sides must show a drawing
        // before their distance means anything.
        EXPECT_GT(DrawnBeyond(cairo.frame, 16.0f), 0) << name;
        EXPECT_GT(DrawnBeyond(own.frame, 16.0f), 0) << name;
        EXPECT_TRUE(Differs(cairo.label)) << name;
        EXPECT_TRUE(Differs(own.label)) << name;
        EXPECT_NE(cairo.label, own.label) << name << ": the painters' names";
        // The distance below has just an upper limit and would accept 0, so this is what makes
        // sure that two painters were at work.
        EXPECT_NE(cairo.frame, own.frame) << name << ": both sides drawn by one painter";

        const double apart = Distance(cairo.frame, own.frame);
        EXPECT_LT(apart, kAlike) << name;
        for (int other = 0; other < kEffectCount; ++other) {
            if (other != e) {
                // Catches a row whose two sides show different effects or stand under the wrong
                // index, which a fixed limit alone might let through for effects that look alike.
                // Our frame stays the same and Cairo's varies.
                EXPECT_LT(apart, Distance(Tile(other, preview::kCairoColumn).frame, own.frame))
                    << name << " looks more like Cairo's " << preview::EffectName(static_cast<Effect>(other));
            }
        }
    }
    EXPECT_EQ(liveAfter_, 0);
}

// ---- pictures -------------------------------------------------------------------

// Cairo premultiplies what it reads, so a file that holds straight colour
// reads back as the premultiplied pixel that was written; a file that held
// the premultiplied values themselves would read back darker.
TEST_F(PreviewRunTest, WritePng_PremultipliedPixels_StoredWithStraightAlpha)
{
    // In the first pixel red 0x40 at alpha 0x80 becomes 64 * 255 / 128, about 128, so 0x80 is
    // stored, and reading multiplies it back to 0x40. In the last pixel red exceeds its alpha of
    // 0x10, so the straight value is limited to 255 and comes back as 0x10.
    const uint32_t written[4] = {
        0x80402010u,  // half alpha: stored as 0x80, 0x40, 0x20
        0xFF0000FFu,  // opaque blue
        0x00000000u,  // transparent
        0x10FF0000u,  // red above its alpha: clamped to a valid pixel
    };
    const std::string path = Path("known.png");
    // The pixels are passed row after row without a stride, so the four values fill two rows of
    // two with no padding between them.
    preview::WritePng(path, 2, 2, written);

    const PngImage image = ReadPng(path);
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0x80402010u, 0xFF0000FFu, 0x00000000u, 0x10100000u}));
}

}  // namespace
