/*
 * Turns the argument list into a checked CommandLine or throws InputError. ParseCommandLine picks
 * the command from the first argument; that command's parser builds a table of rows whose setters
 * write into its options struct, and ParseOptions walks the remaining arguments through the table.
 * Checks that need the whole set, such as required options and clashing output paths, run after
 * the walk. The value parsers take the option's name as `what` so that a message can say which
 * option was wrong, and show the refused text through Shown or Quoted, which shorten it and escape
 * control characters.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

namespace preview {
namespace {

namespace fs = std::filesystem;

// EffectName and ParseEffect index this by the effect's number, so the order has to follow the
// Effect values. Fewer names than kEffectCount would leave null entries, which SameLetters cannot
// turn into a string.
const char* const kEffectNames[kEffectCount] = {"Silk",      "Cube",      "Nebula",    "Gears",   "TacticalLock",
                                                "Fireflies", "HexShield", "Gyroscope", "Bubbles", "Planet"};

// A surface beyond this is a typing mistake, not a picture.
constexpr int64_t kMaxSurfaceSide = 8192;

bool SameLetters(const std::string& a, const char* b)
{
    const std::string other(b);
    // The sizes are compared first because std::equal reads as many characters from the second
    // text as the first one has. The casts matter too: std::tolower is undefined for the negative
    // values a plain char can hold.
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Up to kShownLength bytes, less the start of a UTF-8 sequence the limit cuts.
size_t ShownPrefixLength(const std::string& text)
{
    // A UTF-8 sequence has at most four bytes, so three steps back are enough to reach its first
    // byte.
    constexpr size_t kLongestSequence = 4;
    const auto continues = [&](size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    size_t length = std::min(text.size(), kShownLength);
    // text[length] is the first byte left out; if it continues a sequence, the cut runs through a
    // character. With a three-byte character starting two bytes before the limit, length drops by
    // two and the whole character is left out. A text that fits is not touched, since length then
    // equals its size.
    for (size_t back = 1; back < kLongestSequence && length < text.size() && length > 0 && continues(length); ++back) {
        --length;
    }
    return length;
}

// Keeps a message on one line and free of control codes: a newline becomes \n and byte 0x1B
// becomes \x1B. Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
std::string Escaped(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
    case '\r':
        return "\\r";
    case '\n':
        return "\\n";
    case '\t':
        return "\\t";
    default:
        break;
    }
    if (byte < 0x20 || byte == 0x7F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        return escaped;
    }
    return std::string(1, c);
}

float ParseFloat(const std::string& text, const std::string& what)
{
    float value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The number has to use up the whole text: "1.5x" stops at the x and is refused, as are a
    // leading space or plus sign, which from_chars does not skip. It does accept "inf" and "nan",
    // hence the test for a finite value.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
        throw InputError(what + ": " + Quoted(text) + " is not a finite number");
    }
    return value;
}

float ParseFraction(const std::string& text, const std::string& what)
{
    const float value = ParseFloat(text, what);
    // Both ends are allowed. NaN would slip through these two comparisons, but ParseFloat has
    // already refused it.
    if (value < 0.0f || value > 1.0f) {
        throw InputError(what + ": " + Shown(text) + " is not between 0 and 1");
    }
    return value;
}

// "A<separator>B", split at the one separator.
std::pair<std::string, std::string> SplitPair(const std::string& text, char separator, const std::string& what,
                                              const char* form)
{
    const size_t at = text.find(separator);
    // A second separator is refused as well, so "1,2,3" is no X,Y pair. An empty half, as in "5,",
    // is passed on, and the number parsers of the callers refuse it.
    if (at == std::string::npos || text.find(separator, at + 1) != std::string::npos) {
        throw InputError(what + ": " + Quoted(text) + " is not " + form);
    }
    return {text.substr(0, at), text.substr(at + 1)};
}

POINT ParsePoint(const std::string& text, const std::string& what)
{
    const auto [x, y] = SplitPair(text, ',', what, "X,Y");
    return {static_cast<LONG>(ParseInteger(x, kMinCoordinate, kMaxCoordinate, what)),
            static_cast<LONG>(ParseInteger(y, kMinCoordinate, kMaxCoordinate, what))};
}

std::pair<float, float> ParseFloatPair(const std::string& text, const std::string& what)
{
    const auto [x, y] = SplitPair(text, ',', what, "X,Y");
    return {ParseFloat(x, what), ParseFloat(y, what)};
}

// An empty path stands for "not given" in the options, so it is refused.
std::string ParsePath(const std::string& text, const std::string& what)
{
    if (text.empty()) {
        throw InputError(what + ": the path is empty");
    }
    return text;
}

// An output option and its path; an empty path is one not given.
struct OutputPath {
    // Points at a string literal in the callers, so nothing here owns or frees it.
    const char* option;
    std::string path;
};

// Where a path leads, so that two spellings of one file compare equal:
// symbolic links, "." and ".." resolved as far as the path exists.
fs::path Resolved(const std::string& path)
{
    // The error-code overloads are used so that a path that cannot be resolved falls back to a
    // purely textual clean-up instead of throwing.
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) {
        return fs::path(path).lexically_normal();
    }
    // weakly_canonical accepts a path whose last parts do not exist yet, which is the usual case
    // for an output: it resolves the existing part and appends the rest.
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    const fs::path resolved = (error ? absolute : canonical).lexically_normal();
    return resolved.has_filename() ? resolved : resolved.parent_path();  // "dir/" is dir
}

// The names FramePath gives: "frame-" and five digits or more, then ".png".
bool IsFrameName(const std::string& name)
{
    const std::string prefix = "frame-";
    const std::string suffix = ".png";
    constexpr size_t kLeastDigits = 5;
    // The length test comes first so that prefix, digits and suffix cannot overlap and the offsets
    // below stay valid. "frame-00012.png" has 6 + 5 + 4 = 15 characters and just passes;
    // "frame-0012.png" has 14 and does not.
    if (name.size() < prefix.size() + kLeastDigits + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Each output is written under a temporary name of its own and renamed at
// the end, so two outputs on one file would leave one half-done: refused.
// `--frames` is one of the outputs, a directory.
void CheckOutputsDiffer(const std::vector<OutputPath>& outputs)
{
    std::vector<std::pair<const OutputPath*, fs::path>> given;
    for (const OutputPath& output : outputs) {
        if (!output.path.empty()) {
            // Keeps a pointer into `outputs`, which outlives this list, for the option's name and
            // the path as it was typed; the resolved path serves only for comparing.
            given.emplace_back(&output, Resolved(output.path));
        }
    }
    for (size_t i = 0; i < given.size(); ++i) {
        // Comparing with earlier entries only looks at each pair once, and the message names the
        // options in the order of the list. "a.png" and "./a.png" count as the same path here.
        for (size_t j = 0; j < i; ++j) {
            if (given[j].second == given[i].second) {
                throw InputError(std::string(given[j].first->option) + " and " + given[i].first->option +
                                 " name the same path " + Quoted(given[i].first->path));
            }
        }
    }
}

// An output in the frames directory must not take a frame's name.
void CheckFramesApart(const std::vector<OutputPath>& outputs, const std::string& frames)
{
    if (frames.empty()) {
        return;
    }
    const fs::path directory = Resolved(frames);
    for (const OutputPath& output : outputs) {
        if (output.path.empty()) {
            continue;
        }
        const fs::path resolved = Resolved(output.path);
        // Only files directly in the directory can clash. With --frames out, "out/frame-00007.png"
        // is refused even if the run would present fewer frames, while "out/last.png" is fine. The
        // --frames entry is in the list too, but does not match itself.
        if (resolved.parent_path() == directory && IsFrameName(resolved.filename().string())) {
            throw InputError(std::string(output.option) + ": " + Quoted(output.path) +
                             " is one of the pictures --frames writes");
        }
    }
}

std::string Trimmed(const std::string& text)
{
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    // base() of the reverse search points one past the last character that is not a space. For a
    // blank text `first` is the end and `last` the beginning, so the comparison below gives an
    // empty string.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    return first < last ? std::string(first, last) : std::string();
}

// Keeps empty parts: "a;;b" gives "a", "" and "b", "a;" ends with an empty part, and an empty text
// gives one empty part. The result therefore has at least one element, and the callers can refuse
// a stray separator rather than overlook it.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

port::MonitorSpec ParseMonitor(const std::string& entry, const std::string& what)
{
    const std::string shape = "left,top,right,bottom@dpi";
    // "0,0,1920,1080@96" splits into the rectangle and the dpi here, and the rectangle into its
    // four sides next.
    const auto [rect, dpi] = SplitPair(entry, '@', what, shape.c_str());
    const std::vector<std::string> sides = Split(rect, ',');
    if (sides.size() != 4) {
        throw InputError(what + ": " + Quoted(entry) + " is not " + shape);
    }
    int64_t value[4];
    for (int i = 0; i < 4; ++i) {
        value[i] = ParseInteger(sides[i], kMinCoordinate, kMaxCoordinate, what);
    }
    // A rectangle of zero width or height is refused along with a reversed one. Only the
    // differences count, so a monitor left of or above the origin may have negative sides.
    if (value[2] <= value[0] || value[3] <= value[1]) {
        throw InputError(what + ": " + Quoted(entry) + " is empty (right must exceed left, bottom must exceed top)");
    }
    // INT32_MAX as the upper bound keeps the cast to UINT below lossless; 0 is accepted.
    const int64_t dots = ParseInteger(dpi, 0, INT32_MAX, what);
    return {{static_cast<LONG>(value[0]), static_cast<LONG>(value[1]), static_cast<LONG>(value[2]),
             static_cast<LONG>(value[3])},
            static_cast<UINT>(dots)};
}

using Setter = std::function<void(const std::string& name, const std::string& value)>;

// One option a command knows. The setter gets the option's name along with the value, so that the
// parser it calls can name the option in its message.
struct OptionRow {
    const char* name;
    Setter set;
};

// `--name value` pairs from args[first] on; each option at most once.
// Returns the names that were given.
std::set<std::string> ParseOptions(const std::vector<std::string>& args, size_t first,
                                   const std::vector<OptionRow>& rows, const std::string& command)
{
    std::set<std::string> given;
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& name = args[i];
        // An option has to match a row exactly; abbreviations and the "--name=value" form end up
        // as unknown options.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const OptionRow& r) { return name == r.name; });
        if (row == rows.end()) {
            throw InputError("unknown option " + Quoted(name) + " for " + command);
        }
        // Checked before the value is read, since args[++i] below would otherwise run past the
        // end.
        if (i + 1 >= args.size()) {
            throw InputError(name + " needs a value");
        }
        if (!given.insert(name).second) {
            throw InputError(name + " is given twice");
        }
        // Steps over the value as well, so the loop goes from name to name. The value is taken
        // whatever it looks like, which is what lets "--pointer -5,10" through.
        row->set(name, args[++i]);
    }
    return given;
}

RunOptions ParseRun(const std::vector<std::string>& args)
{
    RunOptions run;
    // The setters hold references to `run`, so the table must not outlive this function. They run
    // in command-line order, so a setter should not depend on another option having been read.
    const std::vector<OptionRow> rows = {
        {"--monitors", [&](auto& n, auto& v) { run.monitors = ParseMonitors(v, n); }},
        {"--effect", [&](auto& n, auto& v) { run.effect = ParseEffect(v, n); }},
        {"--seed", [&](auto& n, auto& v) { run.seed = static_cast<uint32_t>(ParseInteger(v, 0, UINT32_MAX, n)); }},
        {"--ticks", [&](auto& n, auto& v) { run.ticks = static_cast<uint32_t>(ParseInteger(v, 0, UINT32_MAX, n)); }},
        {"--pointer", [&](auto& n, auto& v) { run.pointer = ParsePoint(v, n); }},
        {"--script", [&](auto& n, auto& v) { run.script = ParsePath(v, n); }},
        {"--png", [&](auto& n, auto& v) { run.png = ParsePath(v, n); }},
        {"--frames", [&](auto& n, auto& v) { run.frames = ParsePath(v, n); }},
        {"--trace", [&](auto& n, auto& v) { run.trace = ParsePath(v, n); }},
        {"--state", [&](auto& n, auto& v) { run.state = ParsePath(v, n); }},
        {"--painter", [&](auto& n, auto& v) { run.painter = ParsePainter(v, n); }},
    };
    // args[0] is the command itself, so the options start at index 1.
    const std::set<std::string> given = ParseOptions(args, 1, rows, "run");
    // Built only after ParseOptions, when the paths are known; options not given are still empty
    // here and the checks skip them.
    const std::vector<OutputPath> outputs = {
        {"--png", run.png}, {"--trace", run.trace}, {"--state", run.state}, {"--frames", run.frames}};
    CheckOutputsDiffer(outputs);
    CheckFramesApart(outputs, run.frames);
    // Worked out after the walk so that --monitors counts wherever it stands on the line. The set
    // is needed because no coordinate could serve as a mark for "not given". A first monitor of
    // 0,0,1920,1080 gives 960,540. ParseMonitors returns at least one monitor or throws, so
    // front() has an element when the option is given.
    if (given.count("--pointer") == 0) {
        const RECT& primary = run.monitors.front().rect;
        run.pointer = {(primary.left + primary.right) / 2, (primary.top + primary.bottom) / 2};
    }
    return run;
}

FrameOptions ParseFrame(const std::vector<std::string>& args)
{
    FrameOptions frame;
    const std::vector<OptionRow> rows = {
        {"--effect", [&](auto& n, auto& v) { frame.effect = ParseEffect(v, n); }},
        {"--time", [&](auto& n, auto& v) { frame.time = ParseFloat(v, n); }},
        {"--focus", [&](auto& n, auto& v) { std::tie(frame.focusX, frame.focusY) = ParseFloatPair(v, n); }},
        {"--origin", [&](auto& n, auto& v) { std::tie(frame.originX, frame.originY) = ParseFloatPair(v, n); }},
        {"--scale",
         [&](auto& n, auto& v) {
             frame.scale = ParseFloat(v, n);
             // Zero is refused too, so a fraction such as 0.5 is the way to draw smaller.
             if (!(frame.scale > 0.0f)) {
                 throw InputError(n + ": " + Shown(v) + " is not above 0");
             }
         }},
        {"--lock", [&](auto& n, auto& v) { frame.lock = ParseFraction(v, n); }},
        {"--fade", [&](auto& n, auto& v) { frame.fade = ParseFraction(v, n); }},
        {"--drag", [&](auto& n, auto& v) { frame.drag = ParseFraction(v, n); }},
        {"--size",
         [&](auto& n, auto& v) {
             // The separator is a lower-case x: "560x427" gives 560 and 427, while "560X427" is
             // refused. Both sides are held to 1 to kMaxSurfaceSide before the cast, so a surface
             // is not asked to have an empty or negative side.
             const auto [w, h] = SplitPair(v, 'x', n, "WxH");
             frame.width = static_cast<int32_t>(ParseInteger(w, 1, kMaxSurfaceSide, n));
             frame.height = static_cast<int32_t>(ParseInteger(h, 1, kMaxSurfaceSide, n));
         }},
        {"--png", [&](auto& n, auto& v) { frame.png = ParsePath(v, n); }},
        {"--trace", [&](auto& n, auto& v) { frame.trace = ParsePath(v, n); }},
        {"--painter", [&](auto& n, auto& v) { frame.painter = ParsePainter(v, n); }},
    };
    const std::set<std::string> given = ParseOptions(args, 1, rows, "frame");
    CheckOutputsDiffer({{"--png", frame.png}, {"--trace", frame.trace}});
    // These five have to be given; the other options keep the values FrameOptions starts with. If
    // several are missing, the message names the first in this order.
    for (const char* required : {"--effect", "--time", "--focus", "--origin", "--scale"}) {
        if (given.count(required) == 0) {
            throw InputError(std::string("frame needs ") + required);
        }
    }
    return frame;
}

SheetOptions ParseSheet(const std::vector<std::string>& args)
{
    SheetOptions sheet;
    const std::vector<OptionRow> rows = {
        {"--out", [&](auto& n, auto& v) { sheet.out = ParsePath(v, n); }},
        {"--painter", [&](auto& n, auto& v) { sheet.painter = ParsePainter(v, n); }},
    };
    // There is a single output, so the check for clashing paths is not needed here.
    const std::set<std::string> given = ParseOptions(args, 1, rows, "sheet");
    if (given.count("--out") == 0) {
        throw InputError("sheet needs --out");
    }
    return sheet;
}

CompareOptions ParseCompare(const std::vector<std::string>& args)
{
    CompareOptions compare;
    // There is no --painter row because compare draws with both painters; giving the option is
    // refused as unknown.
    const std::vector<OptionRow> rows = {
        {"--out", [&](auto& n, auto& v) { compare.out = ParsePath(v, n); }},
    };
    const std::set<std::string> given = ParseOptions(args, 1, rows, "compare");
    if (given.count("--out") == 0) {
        throw InputError("compare needs --out");
    }
    return compare;
}

}  // namespace

std::string Shown(const std::string& text)
{
    const size_t length = ShownPrefixLength(text);
    std::string shown;
    // The limit counts bytes of the input, not of the result, so escapes can make the shown text
    // longer than kShownLength: a newline takes one byte of the limit and prints as two
    // characters.
    for (size_t i = 0; i < length; ++i) {
        shown += Escaped(text[i]);
    }
    return length < text.size() ? shown + "..." : shown;
}

std::string Quoted(const std::string& text)
{
    return "'" + Shown(text) + "'";
}

std::string FramePath(const std::string& directory, unsigned number)
{
    char name[32];
    // Pads to at least five digits: 7 gives "/frame-00007.png" and 123456 keeps its six. The
    // largest 32-bit number takes 7 + 10 + 4 characters and the terminator, 22 bytes of the 32.
    // IsFrameName recognises this form, so the two have to change together.
    std::snprintf(name, sizeof name, "/frame-%05u.png", number);
    return directory + name;
}

const char* EffectName(Effect effect)
{
    // There is no range check: the caller has to pass an effect from 0 to kEffectCount - 1. The
    // string is static and must not be freed.
    return kEffectNames[effect];
}

int64_t ParseInteger(const std::string& text, int64_t min, int64_t max, const std::string& what)
{
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Covers what is not a number at all and what goes on after one: "abc", "12.5", "12x", " 5"
    // and "+5" all end here. A number too large for int64_t still has its digits consumed, so it
    // gets past this test and is reported as out of range below.
    if (text.empty() || error == std::errc::invalid_argument || stop != end) {
        throw InputError(what + ": " + Quoted(text) + " is not a whole number");
    }
    // from_chars leaves `value` at 0 when the number does not fit, and 0 may lie within the
    // limits, so the error has to be tested as well as the range.
    if (error == std::errc::result_out_of_range || value < min || value > max) {
        throw InputError(what + ": " + Shown(text) + " is out of range (" + std::to_string(min) + " to " +
                         std::to_string(max) + ")");
    }
    return value;
}

Effect ParseEffect(const std::string& text, const std::string& what)
{
    // A leading digit or minus sign settles that a number is meant, as no effect name starts with
    // one. "3" gives Gears, and "-1" or "12" gets the out-of-range message instead of "unknown
    // effect". An empty text goes on to the names and matches none.
    if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
        return static_cast<Effect>(ParseInteger(text, 0, kEffectCount - 1, what));
    }
    for (int e = 0; e < kEffectCount; ++e) {
        if (SameLetters(text, kEffectNames[e])) {
            return static_cast<Effect>(e);
        }
    }
    // The names are written out by hand here, so a change to kEffectNames has to be repeated in
    // this message.
    throw InputError(what + ": unknown effect " + Quoted(text) + " (0 to 9 or Silk, Cube, Nebula, Gears, " +
                     "TacticalLock, Fireflies, HexShield, Gyroscope, Bubbles, Planet)");
}

port::PainterKind ParsePainter(const std::string& text, const std::string& what)
{
    if (SameLetters(text, "own")) {
        return port::PainterKind::Own;
    }
    if (SameLetters(text, "cairo")) {
        return port::PainterKind::Cairo;
    }
    throw InputError(what + ": unknown painter " + Quoted(text) + " (own or cairo)");
}

std::vector<port::MonitorSpec> ParseMonitors(const std::string& text, const std::string& what)
{
    std::vector<port::MonitorSpec> monitors;
    // The order of the entries is kept, and it matters: ParseRun treats the first one as the
    // primary monitor.
    for (const std::string& entry : Split(text, ';')) {
        const std::string trimmed = Trimmed(entry);
        // Split keeps empty parts, so a doubled or trailing ';' is refused here, as is an empty
        // layout. Spaces around an entry are dropped, but spaces inside it reach the number parser
        // and are refused.
        if (trimmed.empty()) {
            throw InputError(what + ": empty monitor entry in " + Quoted(text));
        }
        monitors.push_back(ParseMonitor(trimmed, what));
    }
    return monitors;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    // Only the options struct that belongs to `kind` is filled in; the others keep their defaults,
    // so a reader has to look at `kind` first.
    CommandLine line;
    if (args.empty()) {
        throw InputError("no command given (run, frame, sheet or compare; --help shows the usage)");
    }
    const std::string& command = args[0];
    // Arguments after the help word are not looked at, so even misspelt options there still lead
    // to the usage text.
    if (command == "--help" || command == "-h" || command == "help") {
        line.kind = CommandKind::Help;
    } else if (command == "run") {
        line.kind = CommandKind::Run;
        line.run = ParseRun(args);
    } else if (command == "frame") {
        line.kind = CommandKind::Frame;
        line.frame = ParseFrame(args);
    } else if (command == "sheet") {
        line.kind = CommandKind::Sheet;
        line.sheet = ParseSheet(args);
    } else if (command == "compare") {
        line.kind = CommandKind::Compare;
        line.compare = ParseCompare(args);
    } else {
        throw InputError("unknown command " + Quoted(command) + " (run, frame, sheet or compare)");
    }
    return line;
}

const char* Usage()
{
    // Defaults, limits and effect names are plain text here, not taken from the code, so a change
    // to an option, its default or kEffectNames has to be made here as well.
    return R"(usage: zuvo-preview run     [--monitors LAYOUT] [--effect E] [--seed N] [--ticks N] [--pointer X,Y]
                            [--script FILE] [--png FILE] [--frames DIR] [--trace FILE] [--state FILE]
                            [--painter P]
       zuvo-preview frame   --effect E --time T --focus X,Y --origin X,Y --scale S
                            [--lock L] [--fade F] [--drag D] [--size WxH] [--png FILE] [--trace FILE]
                            [--painter P]
       zuvo-preview sheet   --out FILE [--painter P]
       zuvo-preview compare --out FILE

run: starts zuvo on a simulated desktop, runs it for N periods of 50 ms of
virtual time and then chooses Exit.
  --monitors LAYOUT left,top,right,bottom@dpi separated by ';', the first one
                   primary (default 0,0,1920,1080@96)
  --effect E       the effect zuvo starts in: 0 to 9 or Silk, Cube, Nebula,
                   Gears, TacticalLock, Fireflies, HexShield, Gyroscope,
                   Bubbles, Planet, in any case (default Silk)
  --seed N         the value the random generator is seeded with (default 1)
  --ticks N        how many 50 ms periods to run (default 100)
  --pointer X,Y    where the pointer rests (default: centre of the first monitor)
  --script FILE    timed events, one per line, 'TICK EVENT ARGS'; the events of
                   period TICK are applied just before its tick (0: before the
                   first period); '#' starts a comment. Events:
                     move X Y       moves the pointer
                     command ID     WM_COMMAND ID to the overlay (1001 pause or
                                    resume, 1002 exit, 1003 random switching,
                                    1004 website, 2000+E effect E)
                     tray MSG       the icon's callback with mouse message MSG
                                    (517 right click opens the menu, 515 double
                                    click pauses or resumes)
                     menu ID        the next popup menu chooses the item with
                                    command ID, as a click on it would
                     display LAYOUT a new monitor layout, then WM_DISPLAYCHANGE
                     devicelost     the next EndDraw reports a lost render target
                     taskbar        the shell restarts: every notification icon
                                    is dropped and TaskbarCreated is broadcast
                     down, up       the left button at the pointer, hit-tested
                                    as the desktop would: a press the overlay
                                    does not take goes to the desktop below
                   The run fails when zuvo exits before its last period.
                   A tick whose frame would be empty while the window already
                   shows an empty one (a cursor effect faded out) presents
                   nothing: it writes no frame and no trace lines.
  --png FILE       the last presented frame, straight alpha
  --frames DIR     every presented frame as DIR/frame-NNNNN.png
  --trace FILE     every drawing call, each frame after 'frame N tick T animTime A'
  --state FILE     the record after the last period, as one JSON object, with
                   the count of presented frames as 'presentedFrames'
  --painter P      what draws the pixels: own, zuvo's own rasteriser (default),
                   or cairo, the yardstick it is measured against

frame: draws one frame of effect E at time T around the focus point, the
window's top-left corner at the origin, at drawing scale S.
  --lock L         lock-on progress, 0 to 1 (default 0)
  --fade F         effect visibility, 0 to 1 (default 1)
  --drag D         drag tension, 0 to 1 (default 0)
  --size WxH       surface size in pixels (default 560x427)
  --png FILE, --trace FILE, --painter P as for run

sheet: one picture of all ten effects side by side, five to a row, each a
560x427 frame at 2.4 s with the lock-on closed, labelled with its menu label,
on a dark background as on a desktop.
  --out FILE       the PNG to write
  --painter P      as for run

compare: the sheet's ten frames drawn twice, one effect to a row: by Cairo on
the left, by zuvo's own rasteriser on the right, each labelled with its
painter, so that the two can be told apart or found alike.
  --out FILE       the PNG to write

Outputs appear whole or not at all, also when SIGINT, SIGTERM or SIGHUP stops
the command, and no two of them may be the same file. Exit status: 0 done,
1 the run or an output failed, 2 bad options or input, 128+N stopped by
signal N.
)";
}

}  // namespace preview
