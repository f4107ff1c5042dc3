// The command line of zuvo-preview: its commands, their options, and the
// value formats they share (numbers, effect names, monitor layouts).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "port/desktop.h"
#include "scene/spider_app.h"

namespace preview {

// Bad options or input. The message names the problem; the tool exits with 2.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A run or an output that failed. The tool exits with 1.
struct RunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RunOptions {
    std::vector<port::MonitorSpec> monitors = {{{0, 0, 1920, 1080}, 96}};
    Effect effect = Silk;
    uint32_t seed = 1;
    uint32_t ticks = 100;
    POINT pointer = {960, 540};  // where it rests unless the script moves it
    std::string script;
    std::string png;
    std::string frames;
    std::string trace;
    std::string state;
    port::PainterKind painter = port::PainterKind::Own;
};

struct FrameOptions {
    Effect effect = Silk;
    float time = 0;
    float focusX = 0;
    float focusY = 0;
    float originX = 0;
    float originY = 0;
    float scale = 1;
    float lock = 0;
    float fade = 1;
    float drag = 0;
    int32_t width = 560;
    int32_t height = 427;
    std::string png;
    std::string trace;
    port::PainterKind painter = port::PainterKind::Own;
};

struct SheetOptions {
    std::string out;
    port::PainterKind painter = port::PainterKind::Own;
};

struct CompareOptions {
    std::string out;
};

enum class CommandKind { Help, Run, Frame, Sheet, Compare };

struct CommandLine {
    CommandKind kind = CommandKind::Help;
    RunOptions run;
    FrameOptions frame;
    SheetOptions sheet;
    CompareOptions compare;
};

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// `left,top,right,bottom@dpi` separated by `;`; `what` starts every message.
std::vector<port::MonitorSpec> ParseMonitors(const std::string& text, const std::string& what);
// 0 to 9, or the enumerator's name in any case.
Effect ParseEffect(const std::string& text, const std::string& what);
// The enumerator's name: "Silk", "Cube", ...
const char* EffectName(Effect effect);
// "own" (our rasteriser) or "cairo", in any case.
port::PainterKind ParsePainter(const std::string& text, const std::string& what);
// A whole number from min to max.
int64_t ParseInteger(const std::string& text, int64_t min, int64_t max, const std::string& what);

// Text from the command line or a file as a message shows it, so that every
// message stays one short line: at most kShownLength characters (never half
// of a UTF-8 sequence), then "...", with control characters escaped as \r,
// \n, \t or \xNN.
constexpr size_t kShownLength = 64;
std::string Shown(const std::string& text);
// Shown, in single quotes.
std::string Quoted(const std::string& text);

// Screen coordinates fit the 16-bit fields of the pointer messages.
constexpr int64_t kMinCoordinate = -32768;
constexpr int64_t kMaxCoordinate = 32767;

// The picture of presented frame `number` in a `--frames` directory.
std::string FramePath(const std::string& directory, unsigned number);

const char* Usage();

}  // namespace preview
