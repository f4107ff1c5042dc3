// The popup menu as a GtkMenu, run in a loop of its own as Windows' menu
// loop runs: the program's queued messages (its ticks among them) go on
// being delivered while it is open, and it returns the item chosen.

#include "backend.h"
#include "session.h"

namespace port::x11 {

namespace {

void OnActivate(GtkMenuItem*, gpointer id) { Session().menu.chosen = GPOINTER_TO_UINT(id); }

gboolean EndMenuLoop(gpointer) {
    Menu& menu = Session().menu;
    menu.done = true;
    menu.closing = 0;
    return G_SOURCE_REMOVE;
}

// GTK closes the menu before it activates the item chosen, so the loop ends
// only once that has run.
void OnDeactivate(GtkMenuShell*, gpointer) {
    Menu& menu = Session().menu;
    if (!menu.closing) menu.closing = g_idle_add(EndMenuLoop, nullptr);
}

GtkWidget* BuildMenu(const std::vector<MenuItem>& items);

GtkWidget* NewItem(const MenuItem& item) {
    if (item.flags & MF_SEPARATOR) return gtk_separator_menu_item_new();
    const std::string label = Utf8(item.label);
    if (item.flags & MF_POPUP) {
        GtkWidget* widget = gtk_menu_item_new_with_label(label.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), BuildMenu(item.submenu));
        return widget;
    }
    GtkWidget* widget = nullptr;
    if (item.flags & MF_CHECKED) {
        widget = gtk_check_menu_item_new_with_label(label.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
    } else {
        widget = gtk_menu_item_new_with_label(label.c_str());
    }
    // Connected after set_active, which emits "activate" itself.
    g_signal_connect(widget, "activate", G_CALLBACK(OnActivate), GUINT_TO_POINTER(static_cast<guint>(item.id)));
    return widget;
}

GtkWidget* BuildMenu(const std::vector<MenuItem>& items) {
    GtkWidget* menu = gtk_menu_new();
    for (const MenuItem& item : items) gtk_menu_shell_append(GTK_MENU_SHELL(menu), NewItem(item));
    gtk_widget_show_all(menu);
    return menu;
}

// At the point in the program's pixels, its bottom edge there when asked,
// its top edge otherwise; GTK flips it where it would not fit.
void PopUp(X11Session& session, GtkWidget* menu, const ShownMenu& shown) {
    GdkWindow* root = gdk_get_default_root_window();
    const int scale = gdk_window_get_scale_factor(root);
    const GdkRectangle at{shown.x / scale, shown.y / scale, 1, 1};
    const GdkGravity gravity = (shown.flags & TPM_BOTTOMALIGN) ? GDK_GRAVITY_SOUTH_WEST : GDK_GRAVITY_NORTH_WEST;
    gtk_menu_popup_at_rect(GTK_MENU(menu), root, &at, gravity, gravity, session.tray.lastPress);
}

// Where a panel's ContextMenu asked for it, else where the program said.
ShownMenu Placed(X11Session& session, const ShownMenu& shown) {
    ShownMenu placed = shown;
    if (const std::optional<POINT> at = TakeMenuPoint(session)) {
        placed.x = at->x;
        placed.y = at->y;
    }
    return placed;
}

bool QuitWaiting() {
    const auto& queue = detail::Desk().queue;
    return !queue.empty() && queue.front().message == WM_QUIT;
}

// Until the menu closes, its owner goes or the program quits.
void RunLoop(X11Session& session, HWND owner) {
    while (!session.menu.done && detail::LiveWindow(owner) && !QuitWaiting()) {
        backend::WaitForMessages(owner, 0, 0);
        detail::DeliverQueued();
    }
}

}  // namespace

void ReleaseMenu(X11Session& session) {
    Menu& menu = session.menu;
    if (menu.widget) {
        // Its own close must not end a later menu's loop.
        g_signal_handlers_disconnect_by_func(menu.widget, reinterpret_cast<gpointer>(OnDeactivate), nullptr);
        gtk_widget_destroy(menu.widget);
    }
    if (menu.closing) g_source_remove(menu.closing);
    menu = Menu{};
}

}  // namespace port::x11

namespace port::backend {

using x11::Session;
using x11::X11Session;

std::optional<UINT> RunMenu(const ShownMenu& shown) {
    X11Session& session = Session();
    // One menu at a time, as on Windows: a loop inside the open one's would
    // leave that one without an end.
    if (session.menu.widget) return std::nullopt;
    // Taken for a panel's own menu, not shown.
    if (x11::KeepingMenu(session, shown.items)) return std::nullopt;
    session.menu.widget = x11::BuildMenu(shown.items);
    g_signal_connect(session.menu.widget, "deactivate", G_CALLBACK(x11::OnDeactivate), nullptr);
    x11::PopUp(session, session.menu.widget, x11::Placed(session, shown));
    // GTK gives up showing a menu it cannot grab the pointer and keyboard for.
    if (gtk_widget_get_visible(session.menu.widget)) x11::RunLoop(session, shown.owner);
    const std::optional<UINT> chosen = session.menu.chosen;
    x11::ReleaseMenu(session);
    return chosen;
}

void CloseMenu() {
    GtkWidget* menu = Session().menu.widget;
    if (menu) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
}

}  // namespace port::backend
