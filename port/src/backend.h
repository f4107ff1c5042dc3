// The seam between the portable layer's bookkeeping (windows as records, the
// queue, timers, menus and icons as data, the renderer) and the desktop it
// runs on. Each backend defines every function here once: the simulated
// desktop (port/src/sim) for tests, benchmarks and zuvo-preview, the X11
// desktop (port/src/x11) for the native program. The linker picks one.
#pragma once

#include <optional>
#include <string>

#include "internal.h"

namespace port::backend {

// ---- time and waiting -------------------------------------------------------

// Milliseconds on the desktop's clock. Also stores the value as the core's
// current time, which stamps queued messages and schedules timers.
ULONGLONG Now();

// Called by GetMessageW while no queued message matches the filter. Waits
// until something may have been queued (an event, a timer, a signal); false
// when nothing ever will be, which ends the loop with -1.
bool WaitForMessages(HWND hwnd, UINT filterMin, UINT filterMax);

// ---- pointer ------------------------------------------------------------------

// Where the pointer is now, in virtual-screen pixels; false when unknown.
bool ReadPointer(POINT* point);

// Pointer input that no window of ours took: it belongs to what lies below.
void InputToDesktop(const MSG& input);

// The drag's mouse capture, and the cursor shown over our windows.
void Grab(HWND hwnd);
void Ungrab();
void ShowCursor(HCURSOR cursor);

// ---- windows ------------------------------------------------------------------

// After the record of a live window changed: created, shown or hidden, moved,
// resized, restacked or restyled.
void WindowChanged(const WindowState& state);
// The window's record is about to go.
void WindowGone(HWND hwnd);
// UpdateLayeredWindow took new pixels or a new place into the record.
void Present(const WindowState& state);

// ---- kernel -------------------------------------------------------------------

enum class LockState { Held, HeldElsewhere, Failed };
// The named mutex behind a new handle; the core keeps the handle's record.
LockState OpenLock(HANDLE handle, const std::wstring& name);
void CloseLock(HANDLE handle);

// ---- menus and shell ----------------------------------------------------------

// Shows the popup menu until it closes; the command id chosen, if any.
std::optional<UINT> RunMenu(const ShownMenu& menu);
// Closes a menu RunMenu has open.
void CloseMenu();

// The notification-area icon as the record now stands (added or modified);
// false when the desktop did not take it.
bool ShowIcon(const NotifyIcon& icon);
void RemoveIcon(const NotifyIcon& icon);

// Opens a document or address with the desktop's handler; false on failure.
bool OpenDocument(const std::wstring& verb, const std::wstring& file);

}  // namespace port::backend
