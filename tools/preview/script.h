// The timed events of a run: one per line, `TICK EVENT ARGS`.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "port/desktop.h"

namespace preview {

enum class EventKind { Move, Down, Up, Command, Tray, Menu, Display, DeviceLost, Taskbar };

struct ScriptEvent {
    uint32_t tick = 0;  // applied just before this period's tick; 0 is before the first period
    EventKind kind = EventKind::Move;
    int line = 0;
    POINT point = {0, 0};                     // move
    UINT id = 0;                              // command, tray, menu
    std::vector<port::MonitorSpec> monitors;  // display
};

struct Script {
    std::string name;                // for messages: `name:line: ...`
    std::vector<ScriptEvent> events;  // by tick, in file order within a tick
};

// Throws InputError naming the line.
Script ParseScript(std::istream& in, const std::string& name);
Script LoadScript(const std::string& path);

// Throws InputError for what a run of `ticks` periods cannot carry out: an
// event after the last period.
void CheckScriptForRun(const Script& script, uint32_t ticks);

}  // namespace preview
