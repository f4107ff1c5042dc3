// The X11 desktop's one record: the connection GTK opened, what the display
// offers, our windows' X side, the tray icon, the open menu and the instance
// locks. OpenSession makes it, CloseSession releases everything in it, and
// closing twice is safe.
#pragma once

#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_state.h"

namespace port::x11 {

// The X side of a layered window of ours.
struct Overlay {
    Window xid = 0;
    GC gc = nullptr;
    bool mapped = false;
    int x = 0, y = 0, width = 0, height = 0;  // as last placed on the server
    bool inputEmpty = false;                  // the input shape lets everything through
    bool restacked = false;                   // a managed window changed since it was last stacked
    Cursor cursor = 0;                        // as last defined on it
    XShmSegmentInfo shm{};                    // shmid -1 while there is none
    XImage* image = nullptr;                  // over shm when attached, else plain memory
    bool shmAttached = false;
    unsigned long lastPut = 0;                // request number of the last shared-memory put
    bool presented = false;                   // pixels went to the server at least once
    bool filledComposited = false;            // the image holds them as a compositor takes them, premultiplied
    bool bounded = false;                     // a bounding shape cuts it (no compositor blends it)
};

struct Menu {
    GtkWidget* widget = nullptr;      // the open popup, or null
    bool done = false;                // set when it closed
    guint closing = 0;                // the idle source that sets done, while pending
    std::optional<UINT> chosen;       // the item activated before it closed
};

struct Tray {
    bool added = false;               // the program has its icon added, wherever it shows
    GtkStatusIcon* icon = nullptr;    // the XEmbed icon, while it shows
    HWND hwnd = nullptr;              // owner and callback of the icon
    UINT id = 0;
    UINT callbackMessage = 0;
    std::string tip;                  // the icon's tip, as UTF-8
    GdkEvent* lastPress = nullptr;    // the click that opens the menu, for GTK's popup
    bool warnedNoTray = false;        // the no-tray line is said once
};

struct BusMenuItem;

// The icon as a StatusNotifierItem on the session bus (sni.cpp).
struct Sni {
    GDBusConnection* bus = nullptr;   // our own connection to the session bus
    bool triedBus = false;            // a session without a bus is not asked again
    guint watcherWatch = 0;           // the watcher's name, watched for a panel restart
    guint hostSignal = 0;             // StatusNotifierHostRegistered, subscribed
    guint itemObject = 0;             // our two objects, registered on the bus
    guint menuObject = 0;
    std::string name;                 // our item's bus name, while we own it
    bool registered = false;          // the watcher took the item: the icon shows as it
    std::string shownTip;             // the tip hosts were last told of
    gint64 lastActivate = 0;          // the last Activate taken, in GLib's monotonic µs
    std::optional<POINT> menuAt;      // where ContextMenu asked the next menu to open
    bool capturing = false;           // RunMenu keeps the menu instead of showing it
    std::optional<std::vector<MenuItem>> captured;  // what it kept
    std::shared_ptr<const BusMenuItem> menu;        // the menu as hosts were last given it
    guint32 revision = 0;             // of that menu's layout
    GVariant* pixmaps = nullptr;      // the icon art at every size, made once
};

struct X11Session {
    bool open = false;
    Display* display = nullptr;       // GDK's connection, not ours to close
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;         // 32-bit ARGB TrueColor
    Colormap colormap = 0;
    bool hasShm = false;
    bool hasShape = false;
    bool composited = false;          // a compositing manager owns _NET_WM_CM_Sn
    Atom netWmName = 0, utf8String = 0, netWmPid = 0, netWmState = 0, netWmStateAbove = 0;
    Atom netWmStateSkipTaskbar = 0, netWmStateSkipPager = 0, netWmWindowType = 0, netWmWindowTypeDnd = 0;
    Atom resourceManager = 0;
    Cursor arrowCursor = 0, handCursor = 0;
    int dpi = 96;
    std::map<HWND, Overlay> overlays;
    Window grabbedBy = 0;             // the overlay holding the pointer grab
    Tray tray;
    Sni sni;
    Menu menu;
    std::map<HANDLE, Window> locks;   // each held named mutex: the window owning its selection
    GSource* timerSource = nullptr;
    guint signalSources[2] = {0, 0};
    std::string failure;              // why OpenSession failed, for one line on stderr
};

X11Session& Session();

// Text for GTK and X from the program's (wchar_t is UTF-32 here); empty when
// it is not valid Unicode (kernel.cpp).
std::string Utf8(const std::wstring& text);

// Opens GTK on an X display and fills the record; false without an X display.
bool OpenSession();
void CloseSession();

// The display's monitors and DPI into the core's records (monitors.cpp);
// true when the layout changed. UpdateDpi re-reads the desktop's DPI after
// its resources changed; the program's tick sees the new value.
bool ReadMonitors(X11Session& session);
int ReadDpi(X11Session& session);
void UpdateDpi(X11Session& session);

// Answers a request for one of our lock selections with a refusal; false
// when the selection is not ours. ReleaseLocks gives up every lock
// (kernel.cpp).
bool RefuseSelectionRequest(X11Session& session, const XSelectionRequestEvent& request);
void ReleaseLocks(X11Session& session);

// Handles an X event for one of our windows or the root; false for others
// (overlay.cpp).
bool HandleEvent(X11Session& session, const XEvent& event);
void ReleaseOverlay(X11Session& session, Overlay& overlay);

// The loop's sources (loop.cpp), the tray and the menu (tray.cpp,
// popup_menu.cpp), each releasing its part of the record.
void StartLoop(X11Session& session);
void StopLoop(X11Session& session);
void ReleaseTray(X11Session& session);
void ReleaseMenu(X11Session& session);

// Puts the added icon where it shows now: the StatusNotifierItem where a
// watcher reports a host, else the XEmbed icon where a tray owns the
// screen; false when neither takes it (tray.cpp).
bool PlaceIcon(X11Session& session);

// The StatusNotifierItem (sni.cpp). ShowSni registers it when a watcher
// reports a host, or tells hosts of a new tip once it shows; false when it
// does not show. HideSni takes its name off the bus; ReleaseSni all of it.
bool ShowSni(X11Session& session);
void HideSni(X11Session& session);
void ReleaseSni(X11Session& session);
// True when the menu is being taken for the bus menu: RunMenu then keeps
// `items` instead of showing them.
bool KeepingMenu(X11Session& session, const std::vector<MenuItem>& items);
// The point a host's ContextMenu asked the next menu to open at, once.
std::optional<POINT> TakeMenuPoint(X11Session& session);

}  // namespace port::x11
