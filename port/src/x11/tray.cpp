// The notification-area icon: a StatusNotifierItem where a panel hosts
// those (sni.cpp), else a GtkStatusIcon, which speaks the XEmbed system-tray
// protocol that X11 trays host, while a tray owns the screen's tray
// selection. With neither the program retries on its own timer. Clicks
// reach the program as its callback message, as the shell sends them on
// Windows.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "backend.h"
#include "icon_art.h"
#include "session.h"

namespace port::x11 {

namespace {

// What the icon is drawn at until the tray says its size.
constexpr int kFirstIconSize = 24;

bool TrayHostPresent(const X11Session& session) {
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(session.screen);
    const Atom selection = XInternAtom(session.display, name.c_str(), False);
    return XGetSelectionOwner(session.display, selection) != None;
}

// Without a tray the program has no control left but a signal: say so once.
void WarnNoTray(Tray& tray) {
    if (tray.warnedNoTray) return;
    tray.warnedNoTray = true;
    std::fprintf(stderr, "zuvo: this desktop has no notification area; zuvo runs on; end it with: kill %ld\n",
                 static_cast<long>(getpid()));
}

// The icon drawn for the size the tray gives it rather than scaled to it
// (GTK still enlarges it where the display is scaled above 1).
void DrawAtSize(GtkStatusIcon* icon, int size) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    if (zuvo_icon::DrawIconOnSurface(surface)) {
        GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
        if (pixbuf) {
            gtk_status_icon_set_from_pixbuf(icon, pixbuf);
            g_object_unref(pixbuf);
        }
    }
    cairo_surface_destroy(surface);
}

gboolean OnSizeChanged(GtkStatusIcon* icon, gint size, gpointer) {
    if (size <= 0) return FALSE;
    DrawAtSize(icon, size);
    return TRUE;
}

// The click the menu opens on: GTK takes its time and device for the grab.
void KeepEvent(Tray& tray, const GdkEventButton* event) {
    if (tray.lastPress) gdk_event_free(tray.lastPress);
    tray.lastPress = gdk_event_copy(reinterpret_cast<const GdkEvent*>(event));
}

void Post(const Tray& tray, UINT mouseMessage) {
    if (detail::LiveWindow(tray.hwnd)) detail::Queue(tray.hwnd, tray.callbackMessage, tray.id, mouseMessage);
}

gboolean OnButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer) {
    Tray& tray = Session().tray;
    KeepEvent(tray, event);
    if (event->button == GDK_BUTTON_SECONDARY && event->type == GDK_BUTTON_PRESS) Post(tray, WM_RBUTTONDOWN);
    if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_2BUTTON_PRESS) Post(tray, WM_LBUTTONDBLCLK);
    return TRUE;
}

gboolean OnButtonRelease(GtkStatusIcon*, GdkEventButton* event, gpointer) {
    Tray& tray = Session().tray;
    KeepEvent(tray, event);
    if (event->button == GDK_BUTTON_SECONDARY) Post(tray, WM_RBUTTONUP);
    return TRUE;
}

GtkStatusIcon* CreateIcon() {
    GtkStatusIcon* icon = gtk_status_icon_new();
    gtk_status_icon_set_title(icon, "zuvo");
    const int size = gtk_status_icon_get_size(icon);
    DrawAtSize(icon, size > 0 ? size : kFirstIconSize);
    g_signal_connect(icon, "size-changed", G_CALLBACK(OnSizeChanged), nullptr);
    g_signal_connect(icon, "button-press-event", G_CALLBACK(OnButtonPress), nullptr);
    g_signal_connect(icon, "button-release-event", G_CALLBACK(OnButtonRelease), nullptr);
    return icon;
}

void DropStatusIcon(Tray& tray) {
    if (!tray.icon) return;
    gtk_status_icon_set_visible(tray.icon, FALSE);
    g_object_unref(tray.icon);
    tray.icon = nullptr;
}

}  // namespace

bool PlaceIcon(X11Session& session) {
    Tray& tray = session.tray;
    if (ShowSni(session)) {
        DropStatusIcon(tray);
        return true;
    }
    if (!tray.icon) {
        if (!TrayHostPresent(session)) {
            WarnNoTray(tray);
            return false;
        }
        tray.icon = CreateIcon();
    }
    gtk_status_icon_set_tooltip_text(tray.icon, tray.tip.empty() ? nullptr : tray.tip.c_str());
    gtk_status_icon_set_visible(tray.icon, TRUE);
    return true;
}

void ReleaseTray(X11Session& session) {
    Tray& tray = session.tray;
    tray.added = false;
    DropStatusIcon(tray);
    ReleaseSni(session);
    if (tray.lastPress) gdk_event_free(tray.lastPress);
    tray.lastPress = nullptr;
}

}  // namespace port::x11

namespace port::backend {

using x11::Session;
using x11::Tray;

bool ShowIcon(const NotifyIcon& icon) {
    x11::X11Session& session = Session();
    Tray& tray = session.tray;
    tray.hwnd = icon.hwnd;
    tray.id = icon.id;
    tray.callbackMessage = icon.callbackMessage;
    tray.tip = x11::Utf8(icon.tip);
    tray.added = x11::PlaceIcon(session);
    return tray.added;
}

void RemoveIcon(const NotifyIcon&) {
    x11::X11Session& session = Session();
    session.tray.added = false;
    x11::DropStatusIcon(session.tray);
    x11::HideSni(session);
}

}  // namespace port::backend
