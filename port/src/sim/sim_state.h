// What only the simulated desktop keeps: the user's hand on the mouse, the
// hooks that drive a run, and what the desktop below, other processes, the
// menu loop and the shell saw. Reset() renews it with the core's records.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop_state.h"

namespace port::sim {

struct SimDesktop {
    bool buttonDown = false;
    std::function<void()> idleHook;             // drives GetMessageW when the queue is empty
    std::vector<DesktopClick> desktopClicks;    // presses and releases the desktop below took
    std::vector<ShownMenu> shownMenus;          // every menu TrackPopupMenu showed
    std::optional<UINT> chosenItem;             // what the next menu picks
    std::function<void()> menuOpenHook;         // runs while a menu is open
    std::set<std::wstring> heldMutexes;         // held by other processes
    std::vector<std::wstring> shellExecuted;    // "verb file" of each ShellExecuteW
};

SimDesktop& Sim();

}  // namespace port::sim
