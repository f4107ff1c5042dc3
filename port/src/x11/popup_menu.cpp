// The tray's popup menu (in progress).

#include "backend.h"
#include "session.h"

namespace port::x11 {

void ReleaseMenu(X11Session&) {}

}  // namespace port::x11

namespace port::backend {

std::optional<UINT> RunMenu(const ShownMenu&) { return std::nullopt; }
void CloseMenu() {}

}  // namespace port::backend
