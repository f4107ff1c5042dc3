// The notification-area icon (in progress).

#include "backend.h"
#include "session.h"

namespace port::x11 {

void ReleaseTray(X11Session&) {}

}  // namespace port::x11

namespace port::backend {

bool ShowIcon(const NotifyIcon&) { return false; }
void RemoveIcon(const NotifyIcon&) {}

}  // namespace port::backend
