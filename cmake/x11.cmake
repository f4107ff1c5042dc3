# The native zuvo for X11 desktops: the program's code on the X11 backend of
# the portable layer, with GTK for the loop, the tray icon and its menu; the
# tray draws the icon with the same art as zuvo-icon.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(XLIBS REQUIRED IMPORTED_TARGET x11 xext xrandr)

add_library(zuvo_port_x11 STATIC
  port/src/x11/session.cpp
  port/src/x11/loop.cpp
  port/src/x11/overlay.cpp
  port/src/x11/monitors.cpp
  port/src/x11/kernel.cpp
  port/src/x11/tray.cpp
  port/src/x11/sni.cpp
  port/src/x11/popup_menu.cpp)
target_link_libraries(zuvo_port_x11 PUBLIC zuvo_port_core zuvo_x11_logic zuvo_icon_art PkgConfig::GTK3 PkgConfig::XLIBS)
# GtkStatusIcon is deprecated yet is what speaks the XEmbed tray protocol
# that most X11 trays host.
set_source_files_properties(port/src/x11/tray.cpp PROPERTIES COMPILE_OPTIONS -Wno-deprecated-declarations)

add_executable(zuvo src/app/win_main.cpp port/src/x11/main.cpp)
target_link_libraries(zuvo PRIVATE zuvo_core zuvo_port_x11)
include(cmake/install.cmake)

add_subdirectory(tools/x11-target)
