/*
 * Turns script text into events ordered by tick, rejecting bad input with an InputError that names
 * the line. LoadScript opens the path and passes the stream to ParseScript, which strips comments,
 * splits each line into words and hands them to ParseEvent; that looks up the kind and checks the
 * arguments it allows. CheckScriptForRun is a separate later step, because parsing does not know
 * how many periods the run has.
 */
#include "script.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "options.h"

namespace preview {
namespace {

constexpr int64_t kMaxMessageId = 0xFFFF;  // ids travel in a message's low word

struct EventName {
    const char* word;
    EventKind kind;
};

const EventName kEventNames[] = {
    {"move", EventKind::Move},       {"down", EventKind::Down},     {"up", EventKind::Up},
    {"command", EventKind::Command}, {"tray", EventKind::Tray},     {"menu", EventKind::Menu},
    {"display", EventKind::Display}, {"devicelost", EventKind::DeviceLost}, {"taskbar", EventKind::Taskbar},
};

std::string WithoutComment(const std::string& line)
{
    // With no '#' in the line, find gives npos and substr keeps the whole line. There is no
    // escape, so a '#' inside an argument also ends the line.
    return line.substr(0, line.find('#'));
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Every ARGS word after TICK and EVENT, rejoined: a monitor layout may hold spaces.
std::string Rest(const std::vector<std::string>& words)
{
    // Runs of blanks shrink to one space, as Words has already dropped them: the words 5, display,
    // A, B give "A B".
    std::string rest;
    for (size_t i = 2; i < words.size(); ++i) {
        rest += (i > 2 ? " " : "") + words[i];
    }
    return rest;
}

void ExpectArguments(const std::vector<std::string>& words, size_t count)
{
    // Needs TICK and EVENT to be present, or the unsigned subtraction would wrap; ParseEvent
    // checks that before it calls here.
    const size_t given = words.size() - 2;
    if (given != count) {
        throw InputError(words[1] + " takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") +
                         ", not " + std::to_string(given));
    }
}

EventKind KindOf(const std::string& word)
{
    for (const EventName& name : kEventNames) {
        if (word == name.word) {
            return name.kind;
        }
    }
    throw InputError("unknown event " + Quoted(word));
}

ScriptEvent ParseEvent(const std::vector<std::string>& words)
{
    ScriptEvent event;
    event.tick = static_cast<uint32_t>(ParseInteger(words[0], 0, UINT32_MAX, "tick"));
    if (words.size() < 2) {
        throw InputError("no event after the tick");
    }
    event.kind = KindOf(words[1]);
    switch (event.kind) {
    case EventKind::Move:
        ExpectArguments(words, 2);
        event.point.x = static_cast<LONG>(ParseInteger(words[2], kMinCoordinate, kMaxCoordinate, "move X"));
        event.point.y = static_cast<LONG>(ParseInteger(words[3], kMinCoordinate, kMaxCoordinate, "move Y"));
        break;
    case EventKind::Command:
    case EventKind::Tray:
    case EventKind::Menu:
        ExpectArguments(words, 1);
        event.id = static_cast<UINT>(ParseInteger(words[2], 0, kMaxMessageId, words[1]));
        break;
    case EventKind::Display:
        if (words.size() < 3) {
            throw InputError("display needs a monitor layout");
        }
        event.monitors = ParseMonitors(Rest(words), "display");
        break;
    case EventKind::Down:
    case EventKind::Up:
    case EventKind::DeviceLost:
    case EventKind::Taskbar:
        ExpectArguments(words, 0);
        break;
    }
    return event;
}

std::string Where(const Script& script, int line)
{
    return Shown(script.name) + ":" + std::to_string(line) + ": ";
}

}  // namespace

Script ParseScript(std::istream& in, const std::string& name)
{
    Script script;
    script.name = name;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::vector<std::string> words = Words(WithoutComment(line));
        if (words.empty()) {
            continue;
        }
        try {
            script.events.push_back(ParseEvent(words));
        } catch (const InputError& error) {
            // ParseEvent knows neither file nor line, so its message gets the prefix here, as in
            // "name:3: no event after the tick".
            throw InputError(Where(script, number) + error.what());
        }
        script.events.back().line = number;
    }
    // Reaching the end sets only the eof and fail bits; bad means that reading itself broke off,
    // so the events so far may be incomplete.
    if (in.bad()) {
        throw InputError("cannot read script " + Shown(name));
    }
    // The sort must be stable: events that share a tick keep their file order, so a move written
    // before a down still comes first.
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.tick < b.tick; });
    return script;
}

Script LoadScript(const std::string& path)
{
    std::error_code ignored;
    // Opening a directory as a stream can succeed on some systems and fail only on reading, so it
    // is caught first. The error code overload does not throw; a missing path simply goes on to
    // the open below, which reports it.
    if (std::filesystem::is_directory(path, ignored)) {
        throw InputError("cannot read script " + Shown(path) + ": it is a directory");
    }
    std::ifstream in(path);
    if (!in) {
        throw InputError("cannot read script " + Shown(path) + ": " + std::strerror(errno));
    }
    return ParseScript(in, path);
}

void CheckScriptForRun(const Script& script, uint32_t ticks)
{
    for (const ScriptEvent& event : script.events) {
        // An event on the last period itself is allowed: with 100 ticks, 100 passes and 101 is
        // refused.
        if (event.tick > ticks) {
            throw InputError(Where(script, event.line) + "tick " + std::to_string(event.tick) +
                             " is after the run's last period (" + std::to_string(ticks) + ")");
        }
    }
}

}  // namespace preview
