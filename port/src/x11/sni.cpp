// The notification-area icon as a StatusNotifierItem on the session bus,
// with its menu as a com.canonical.dbusmenu object, for the panels that host
// only those (GNOME's AppIndicator extension, Plasma, swaybar and Waybar,
// LXQt, and Xfce and MATE alike). The item shows only where a watcher
// reports a host; tray.cpp falls back to the XEmbed icon elsewhere.
//
// The menu is the program's own: when a host asks for it, the program is
// sent the right click that opens it, and RunMenu keeps what it would show.
// Choosing an item posts its WM_COMMAND, as the GTK menu does.

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend.h"
#include "icon_art.h"
#include "session.h"

namespace port::x11 {

namespace {

// Publishes the tray icon and its menu as two D-Bus objects and turns hosts' calls on them into
// window messages for the program. ShowSni drives it: it connects, asks whether a host exists,
// exports the objects under a bus name and registers that name with the watcher. Incoming calls go
// through OnMethodCall to CallItem for the icon or CallMenu for the menu. CallMenu refreshes the
// menu through Recapture, which sends the program a right click while KeepingMenu diverts
// RunMenu's items into the session's record. Signals from the bus lead back to PlaceIcon when the
// watcher or a host comes or goes.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// The watcher is told only our bus name, so hosts look for the item at this conventional path; the
// menu's path is free, since the item's Menu property names it.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr int kCallTimeoutMs = 2000;  // a watcher slower than this is taken as none
// The icon art's sizes, and their doubles for scaled panels.
constexpr int kPixmapSizes[] = {16, 22, 24, 32, 44, 48, 64, 96, 128};

// Export takes the interfaces by position, the item first and the menu second, so their order here
// matters. A property listed here also needs its branch in ItemProperty or MenuProperty, or
// reading it fails as unknown.
constexpr const char* kInterfaces = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
  </interface>
</node>)xml";

}  // namespace

// ---- the menu ------------------------------------------------------------------

// An item of the bus menu: the program's command id where it has one,
// otherwise a number of its own below every command id.
struct BusMenuItem {
    // 0 is the menu's root, which is why RootOf leaves its id alone and numbers its own items from
    // 1.
    int id = 0;
    std::string label;       // with the bus menu's mnemonic marks escaped
    bool separator = false;
    bool checked = false;    // shows a check mark, as in the GTK menu
    bool command = false;    // choosing it posts WM_COMMAND id
    std::vector<BusMenuItem> children;
    bool submenu = false;
};

namespace {

using BusItem = BusMenuItem;

// An underscore marks the next letter as a mnemonic; ours are literal.
std::string Escaped(const std::wstring& label) {
    // Doubling keeps an underscore visible: "save_as" goes out as "save__as", which a host draws
    // with one underscore. Copying byte by byte does no harm to UTF-8, where the byte of '_' never
    // occurs inside a longer character.
    std::string text;
    for (const char c : Utf8(label)) {
        text += c;
        if (c == '_') text += '_';
    }
    return text;
}

// The program's menu as bus items.
std::vector<BusItem> ToBusItems(const std::vector<MenuItem>& items, int* nextOwnId) {
    // Own numbers are given in walking order, through one counter shared with the recursion.
    // Command 100, a separator, a submenu holding command 101 and a separator, then a last
    // separator get 100, 1, 2 (101, 3) and 4. The same menu captured twice thus gets the same ids,
    // which lets SameShape match the two.
    std::vector<BusItem> out;
    for (const MenuItem& item : items) {
        BusItem bus;
        // Tested in the order NewItem uses for the GTK menu, so an item with both flags becomes a
        // separator in either.
        if (item.flags & MF_SEPARATOR) {
            bus.id = (*nextOwnId)++;
            bus.separator = true;
        } else if (item.flags & MF_POPUP) {
            // The submenu takes its number before its children take theirs.
            bus.id = (*nextOwnId)++;
            bus.label = Escaped(item.label);
            bus.submenu = true;
            bus.children = ToBusItems(item.submenu, nextOwnId);
        } else {
            bus.id = static_cast<int>(item.id);
            bus.label = Escaped(item.label);
            bus.command = true;
            bus.checked = (item.flags & MF_CHECKED) != 0;
        }
        out.push_back(std::move(bus));
    }
    return out;
}

// The bus menu needs one item above the program's top level. It keeps id 0, the id hosts pass to
// GetLayout for the whole menu.
BusItem RootOf(const std::vector<MenuItem>& items) {
    BusItem root;
    root.submenu = true;
    int nextOwnId = 1;
    root.children = ToBusItems(items, &nextOwnId);
    return root;
}

// Searches depth first, the item itself before its children, so of two items with the same id the
// earlier one is found. The pointer leads into the tree passed in and dies with it; a later
// Recapture may replace that tree.
const BusItem* FindItem(const BusItem& item, int id) {
    if (item.id == id) return &item;
    for (const BusItem& child : item.children) {
        if (const BusItem* found = FindItem(child, id)) return found;
    }
    return nullptr;
}

// An empty list of names asks for every property, as the menu protocol has it.
bool Wanted(const std::vector<std::string>& names, const char* name) {
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// Builds the a{sv} dictionary of one item. Only what differs from the protocol's defaults is
// written: a plain command has just its label, a checked one two toggle entries more. The result
// is a floating reference, taken over by the container or call it is put into.
GVariant* PropertiesOf(const BusItem& item, const std::vector<std::string>& names) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (item.separator) {
        if (Wanted(names, "type")) g_variant_builder_add(&builder, "{sv}", "type", g_variant_new_string("separator"));
    } else if (Wanted(names, "label")) {
        g_variant_builder_add(&builder, "{sv}", "label", g_variant_new_string(item.label.c_str()));
    }
    if (item.submenu && Wanted(names, "children-display")) {
        g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
    }
    if (item.checked) {
        if (Wanted(names, "toggle-type")) {
            g_variant_builder_add(&builder, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
        }
        if (Wanted(names, "toggle-state")) {
            g_variant_builder_add(&builder, "{sv}", "toggle-state", g_variant_new_int32(1));
        }
    }
    return g_variant_builder_end(&builder);
}

// (ia{sv}av): the item and its children down to `depth` levels (-1: all).
GVariant* LayoutOf(const BusItem& item, int depth, const std::vector<std::string>& names) {
    // With depth 1 on the root, its children are listed but each gets depth 0 and so an empty
    // child list. A negative depth is passed on as -1 and never runs out.
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (depth != 0) {
        for (const BusItem& child : item.children) {
            g_variant_builder_add(&children, "v", LayoutOf(child, depth < 0 ? -1 : depth - 1, names));
        }
    }
    // Adding the builder to the tuple also ends it, so it needs no clearing. An item whose
    // children were cut off by the depth still says "submenu" in its properties, so a host knows
    // to ask further.
    return g_variant_new("(i@a{sv}av)", item.id, PropertiesOf(item, names), &children);
}

// The "&s" format lends pointers into the array; copying them into strings lets the caller drop
// the array afterwards.
std::vector<std::string> Strings(GVariant* array) {
    std::vector<std::string> out;
    GVariantIter iter;
    g_variant_iter_init(&iter, array);
    const gchar* text = nullptr;
    while (g_variant_iter_next(&iter, "&s", &text)) out.emplace_back(text);
    return out;
}

// Two menus that differ only in their items' properties.
bool SameShape(const BusItem& a, const BusItem& b) {
    // Ids are compared place by place, so a reordered menu counts as a new shape. The equal child
    // counts also keep the indexing below, and in ChangedItems, within both trees.
    if (a.id != b.id || a.children.size() != b.children.size()) return false;
    for (size_t k = 0; k < a.children.size(); ++k) {
        if (!SameShape(a.children[k], b.children[k])) return false;
    }
    return true;
}

// Compares what PropertiesOf writes out. The ids are left to SameShape, and whether an item is a
// command is not something hosts are told.
bool SameProperties(const BusItem& a, const BusItem& b) {
    return a.label == b.label && a.separator == b.separator && a.checked == b.checked && a.submenu == b.submenu;
}

// Each item whose properties changed, before and now.
using Change = std::pair<const BusItem*, const BusItem*>;
// Call it only on trees SameShape accepted, since it walks both with one index. The pairs point
// into the two trees, which must stay where they are while the list is used.
void ChangedItems(const BusItem& before, const BusItem& now, std::vector<Change>* changed) {
    if (!SameProperties(before, now)) changed->emplace_back(&before, &now);
    for (size_t k = 0; k < now.children.size(); ++k) ChangedItems(before.children[k], now.children[k], changed);
}

// With no destination the signal goes to whoever listens on the bus. The floating parameters are
// taken over by the call, and a failure to send is ignored.
void EmitMenuSignal(X11Session& session, const char* name, GVariant* parameters) {
    g_dbus_connection_emit_signal(session.sni.bus, nullptr, kMenuPath, "com.canonical.dbusmenu", name, parameters,
                                  nullptr);
}

// The menu as the program would show it now, told to hosts when it changed;
// true when it did.
bool Recapture(X11Session& session) {
    Sni& sni = session.sni;
    const Tray& tray = session.tray;
    if (!detail::LiveWindow(tray.hwnd)) return false;
    // Emptied first, so that a value found after the call can only come from this one.
    sni.captured.reset();
    // SendMessageW returns once the program's handler has run, so the flag covers exactly that
    // handler. Left on, it would make RunMenu swallow the next menu the user opens in earnest.
    sni.capturing = true;
    SendMessageW(tray.hwnd, tray.callbackMessage, tray.id, WM_RBUTTONUP);
    sni.capturing = false;
    // The handler opened no menu, or RunMenu turned it away because a GTK menu is open, which it
    // checks before KeepingMenu. The menu hosts already have then stays in force.
    if (!sni.captured) return false;
    BusItem now = RootOf(*sni.captured);
    sni.captured.reset();
    // No host has been given a layout before the first capture, so that one sends no
    // LayoutUpdated; it still raises the revision, from 0 to 1.
    const bool first = !sni.menu;
    // With the same ids in the same places, hosts need only the new properties and can keep their
    // widgets; any other difference makes them fetch the layout again.
    if (!first && SameShape(*sni.menu, now)) {
        std::vector<Change> changed;
        ChangedItems(*sni.menu, now, &changed);
        if (changed.empty()) return false;
        ++sni.revision;
        GVariantBuilder updated, removed;
        g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
        g_variant_builder_init(&removed, G_VARIANT_TYPE("a(ias)"));
        static const gchar* const kCheckMark[] = {"toggle-type", "toggle-state"};
        for (const auto& [before, after] : changed) {
            g_variant_builder_add(&updated, "(i@a{sv})", after->id, PropertiesOf(*after, {}));
            // The update lists only properties that are present, so a mark that went away has to
            // be named as removed, or hosts would go on drawing it.
            if (before->checked && !after->checked) {
                g_variant_builder_add(&removed, "(i@as)", after->id, g_variant_new_strv(kCheckMark, 2));
            }
        }
        // Sent before the old menu goes: `changed` points into both.
        EmitMenuSignal(session, "ItemsPropertiesUpdated", g_variant_new("(a(ia{sv})a(ias))", &updated, &removed));
        sni.menu = std::make_shared<const BusItem>(std::move(now));
        return true;
    }
    ++sni.revision;
    sni.menu = std::make_shared<const BusItem>(std::move(now));
    // The parent 0 is the root: the whole layout is to be fetched again.
    if (!first) EmitMenuSignal(session, "LayoutUpdated", g_variant_new("(ui)", sni.revision, 0));
    return true;
}

// A "clicked" on a command of the menu as last given posts its WM_COMMAND;
// false for an id it does not hold.
bool Clicked(X11Session& session, int id, const char* event) {
    // The id is looked up in the menu as it stands, so a click on an item that has since gone is
    // reported to the host and not posted.
    const Sni& sni = session.sni;
    const BusItem* item = sni.menu ? FindItem(*sni.menu, id) : nullptr;
    if (!item) return false;
    const Tray& tray = session.tray;
    // Other events, such as hovering, and clicks on separators or submenus are accepted without
    // effect: the id exists, so the host gets no error.
    if (item->command && std::string(event) == "clicked" && detail::LiveWindow(tray.hwnd)) {
        // WM_COMMAND carries the id in its low word, with 0 above it for a menu, hence the mask:
        // an id of 65636 would go out as 100. Queued, not sent, so the host has its answer before
        // the program acts.
        detail::Queue(tray.hwnd, WM_COMMAND, static_cast<WPARAM>(id) & 0xFFFF, 0);
    }
    return true;
}

// Each path must answer the invocation exactly once, as answering uses it up, so the early answers
// return at once. The two AboutToShow calls come first because they report what Recapture
// returned; a second capture right after would normally find no change and say false.
void CallMenu(X11Session& session, const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    Sni& sni = session.sni;
    const std::string name = method;
    if (name == "AboutToShow") {
        const bool changed = Recapture(session);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", changed));
        return;
    }
    if (name == "AboutToShowGroup") {
        const bool changed = Recapture(session);
        GVariantBuilder updates, errors;
        g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        // A change is reported on the root whichever ids were asked about, since Recapture
        // compares the menu as a whole. The list of unknown ids stays empty.
        if (changed) g_variant_builder_add(&updates, "i", 0);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &updates, &errors));
        return;
    }
    // Every question is answered from the menu as it is now.
    Recapture(session);
    // Only before any capture has succeeded; later failures leave the previous menu to answer
    // from.
    if (!sni.menu) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "no menu");
        return;
    }
    if (name == "GetLayout") {
        // Parent 0 gives the whole menu; another id gives the part below that item, with the depth
        // counted from there.
        gint32 parent = 0, depth = -1;
        GVariant* names = nullptr;
        g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
        const BusItem* item = FindItem(*sni.menu, parent);
        const std::vector<std::string> wanted = Strings(names);
        g_variant_unref(names);
        if (!item) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs", "no item");
            return;
        }
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(u@(ia{sv}av))", sni.revision, LayoutOf(*item, depth, wanted)));
    } else if (name == "GetGroupProperties") {
        GVariant* ids = nullptr;
        GVariant* names = nullptr;
        g_variant_get(parameters, "(@ai@as)", &ids, &names);
        const std::vector<std::string> wanted = Strings(names);
        GVariantBuilder out;
        g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
        GVariantIter iter;
        g_variant_iter_init(&iter, ids);
        gint32 id = 0;
        while (g_variant_iter_next(&iter, "i", &id)) {
            // Ids the menu no longer holds are left out of the reply, and the rest are still
            // answered.
            if (const BusItem* item = FindItem(*sni.menu, id)) {
                g_variant_builder_add(&out, "(i@a{sv})", id, PropertiesOf(*item, wanted));
            }
        }
        g_variant_unref(ids);
        g_variant_unref(names);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    } else if (name == "GetProperty") {
        gint32 id = 0;
        const gchar* property = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &property);
        const BusItem* item = FindItem(*sni.menu, id);
        // Built with just the one name wanted, so the dictionary has at most one entry. A null
        // value below means either an unknown id or a property this item does not carry.
        GVariant* all = item ? PropertiesOf(*item, {property}) : nullptr;
        GVariant* value = all ? g_variant_lookup_value(all, property, nullptr) : nullptr;
        // The dictionary is still floating; sinking it first makes the unref free it. The value
        // looked up holds a reference of its own and outlives it.
        if (all) g_variant_unref(g_variant_ref_sink(all));
        if (!value) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                       "no such item or property");
            return;
        }
        // Wrapping the value in the variant takes another reference, so ours is dropped
        // afterwards.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        g_variant_unref(value);
    } else if (name == "Event") {
        gint32 id = 0;
        const gchar* event = nullptr;
        // The event's data and timestamp are skipped; the item's id and the event's name decide
        // everything.
        g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
        if (Clicked(session, id, event)) {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs", "no item");
        }
    } else if (name == "EventGroup") {
        GVariant* events = nullptr;
        g_variant_get(parameters, "(@a(isvu))", &events);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        GVariantIter iter;
        g_variant_iter_init(&iter, events);
        gint32 id = 0;
        const gchar* event = nullptr;
        // A bad id does not stop the group: the other events still take effect, and the bad ones
        // are listed in the reply.
        while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, nullptr, nullptr)) {
            if (!Clicked(session, id, event)) g_variant_builder_add(&errors, "i", id);
        }
        g_variant_unref(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
}

// ---- the item ------------------------------------------------------------------

// The icon art at `size` px as ARGB32 in network byte order, not
// premultiplied: (size, size, bytes).
void AddPixmap(GVariantBuilder* pixmaps, int size) {
    // Cairo keeps each pixel as a native 32-bit word with its colours multiplied by alpha; hosts
    // want the bytes A, R, G, B with plain colours, so every pixel is converted.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    // A size that cannot be drawn is left out, and the others are still offered.
    if (zuvo_icon::DrawIconOnSurface(surface)) {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        std::vector<guchar> bytes;
        bytes.reserve(static_cast<size_t>(size) * size * 4);
        for (int y = 0; y < size; ++y) {
            // Rows are found by the surface's stride, which cairo chooses and which may be wider
            // than size * 4.
            const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int x = 0; x < size; ++x) {
                const uint32_t pixel = row[x];
                const uint32_t a = pixel >> 24;
                auto channel = [&](int shift) -> guchar {
                    const uint32_t c = (pixel >> shift) & 0xff;
                    // Divides by alpha, rounding to nearest: a stored 64 at alpha 128 gives (64 *
                    // 255 + 64) / 128 = 128. Fully transparent pixels become 0, which also avoids
                    // dividing by zero, and the cap at 255 catches a colour stored above its
                    // alpha.
                    return static_cast<guchar>(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a));
                };
                bytes.insert(bytes.end(), {static_cast<guchar>(a), channel(16), channel(8), channel(0)});
            }
        }
        // The bytes are copied into the variant, so the vector may go at the end of the block.
        GVariant* array = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
        g_variant_builder_add(pixmaps, "(ii@ay)", size, size, array);
    }
    cairo_surface_destroy(surface);
}

// Drawn on the first request and kept until ReleaseSni. The record keeps one reference and the
// caller gets another, which GDBus drops once it has sent the property.
GVariant* Pixmaps(Sni& sni) {
    if (!sni.pixmaps) {
        GVariantBuilder pixmaps;
        g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
        for (const int size : kPixmapSizes) AddPixmap(&pixmaps, size);
        sni.pixmaps = g_variant_ref_sink(g_variant_builder_end(&pixmaps));
    }
    return g_variant_ref(sni.pixmaps);
}

GVariant* NoPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Answers one property read, with null for a name it does not know, which OnGetProperty turns into
// an error. All but the tip and the pixmaps are constant, so only the tip ever needs a change
// signal.
GVariant* ItemProperty(X11Session& session, const std::string& name) {
    Sni& sni = session.sni;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id" || name == "Title") return g_variant_new_string("zuvo");
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconName" || name == "IconThemePath" || name == "OverlayIconName" || name == "AttentionIconName") {
        return g_variant_new_string("");
    }
    if (name == "IconPixmap") return Pixmaps(sni);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return NoPixmaps();
    if (name == "ToolTip") {
        // The four parts are an icon name, its pixmaps, a title and a text; the tip goes out as
        // the title.
        return g_variant_new("(s@a(iiay)ss)", "", NoPixmaps(), session.tray.tip.c_str(), "");
    }
    // False tells hosts that a plain click should call Activate, rather than open the menu.
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    return nullptr;
}

GVariant* MenuProperty(const std::string& name) {
    if (name == "Version") return g_variant_new_uint32(3);
    if (name == "TextDirection") return g_variant_new_string("ltr");
    if (name == "Status") return g_variant_new_string("normal");
    if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
}

// The desktop's double-click time: hosts that send an Activate for each
// click of a double click get one toggle for it.
gint64 DoubleClickMicroseconds() {
    // 400 ms stands in when GTK has no settings object. The result is in microseconds to match
    // g_get_monotonic_time: 400 ms is 400000.
    gint milliseconds = 400;
    GtkSettings* settings = gtk_settings_get_default();
    if (settings) g_object_get(settings, "gtk-double-click-time", &milliseconds, nullptr);
    return static_cast<gint64>(milliseconds) * 1000;
}

// Gives the program the callback message its tray icon would send, with the icon's id and the
// mouse message. It is queued, so the D-Bus call is answered without waiting for the handler.
void PostToProgram(const Tray& tray, UINT mouseMessage) {
    if (detail::LiveWindow(tray.hwnd)) detail::Queue(tray.hwnd, tray.callbackMessage, tray.id, mouseMessage);
}

void CallItem(X11Session& session, const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    Sni& sni = session.sni;
    const std::string name = method;
    if (name == "Activate") {
        const gint64 now = g_get_monotonic_time();
        // Measured from the last Activate taken, not the last one received. At 400 ms, calls at
        // 1000, 1150 and 1400 ms give a toggle, nothing and a toggle. The test for 0 lets the
        // first call through whatever the clock reads.
        if (sni.lastActivate == 0 || now - sni.lastActivate >= DoubleClickMicroseconds()) {
            sni.lastActivate = now;
            PostToProgram(session.tray, WM_LBUTTONDBLCLK);
        }
    } else if (name == "ContextMenu") {
        gint32 x = 0, y = 0;
        g_variant_get(parameters, "(ii)", &x, &y);
        // Stored before the message is queued, so it is there when RunMenu places the menu. A
        // capture in between leaves it alone, because RunMenu returns before it reaches
        // TakeMenuPoint.
        sni.menuAt = POINT{x, y};
        PostToProgram(session.tray, WM_RBUTTONUP);
    } else if (name != "SecondaryActivate" && name != "Scroll") {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Both objects share this handler, and the interface name tells them apart. GDBus calls it from
// the main loop, so it runs on the program's thread and may use the session record directly.
void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    if (std::string(interface) == "com.canonical.dbusmenu") {
        CallMenu(Session(), method, parameters, invocation);
    } else {
        CallItem(Session(), method, parameters, invocation);
    }
}

GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* property,
                        GError** error, gpointer) {
    GVariant* value = std::string(interface) == "com.canonical.dbusmenu" ? MenuProperty(property)
                                                                          : ItemProperty(Session(), property);
    // GDBus expects the error to be set whenever the value is null.
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return value;
}

// There is no setter, as every property above is declared read-only.
const GDBusInterfaceVTable kVTable = {OnMethodCall, OnGetProperty, nullptr, {nullptr}};

// ---- the bus and the watcher -------------------------------------------------------

GVariant* CallSync(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                   const char* method, GVariant* parameters, const char* replyType) {
    // Blocks the thread for up to kCallTimeoutMs. ShowSni can make three such calls in a row, so a
    // bus answering just in time can hold the program for nearly 6 seconds. Null stands for every
    // failure alike: an absent service, a timeout or a reply of another type. The no-auto-start
    // flag keeps the question from launching a watcher.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    if (error) g_error_free(error);
    return reply;
}

bool HostRegistered(GDBusConnection* bus) {
    GVariant* reply =
        CallSync(bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), "(v)");
    if (!reply) return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The type is checked first, because the property arrives as a variant that may hold anything
    // the watcher put in it.
    const bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return registered;
}

// Our objects on the bus and our name on it, once for the session.
bool Export(X11Session& session) {
    Sni& sni = session.sni;
    // The objects stay registered when HideSni gives the name up, so showing the icon again only
    // asks for the name.
    if (!sni.itemObject) {
        GError* error = nullptr;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaces, &error);
        if (!node) {
            g_error_free(error);
            return false;
        }
        sni.itemObject = g_dbus_connection_register_object(sni.bus, kItemPath, node->interfaces[0], &kVTable, nullptr,
                                                           nullptr, nullptr);
        sni.menuObject = g_dbus_connection_register_object(sni.bus, kMenuPath, node->interfaces[1], &kVTable, nullptr,
                                                           nullptr, nullptr);
        // The registrations hold their own references to the interface descriptions, so the parsed
        // node can go.
        g_dbus_node_info_unref(node);
        if (!sni.itemObject || !sni.menuObject) return false;
    }
    if (sni.name.empty()) {
        // The process id and a counter follow the protocol's naming: process 4321 asks for the
        // name ending in "-4321-1".
        const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
        // Without this flag the bus would put us in line for a name already taken and might hand
        // it over later, unnoticed.
        constexpr guint32 kDoNotQueue = 4;
        GVariant* reply = CallSync(sni.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue), "(u)");
        if (!reply) return false;
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        constexpr guint32 kPrimaryOwner = 1;
        if (result != kPrimaryOwner) return false;
        // Kept only once we own it, because HideSni takes a filled name as one to release.
        sni.name = name;
    }
    return true;
}

bool RegisterWithWatcher(X11Session& session) {
    Sni& sni = session.sni;
    // The reply carries nothing of use; that one came at all means the watcher took the item.
    GVariant* reply = CallSync(sni.bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                               g_variant_new("(s)", sni.name.c_str()), nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

// Whatever became of the watcher, the icon goes where it shows now.
void Replace(X11Session& session) {
    if (session.tray.added) PlaceIcon(session);
}

void OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer) {
    X11Session& session = Session();
    // The watch also reports a watcher that was already running when it began. If ShowSni has
    // registered by then, there is nothing to move.
    if (!session.sni.registered) Replace(session);
}

void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer) {
    X11Session& session = Session();
    // The watch also calls this at its start when there is no watcher, and then the icon is not
    // shown through one anyway.
    if (!session.sni.registered) return;
    // Cleared before placing the icon again, since ShowSni would otherwise take it as still shown
    // and return true. Our bus name is kept, so a restarted watcher needs only a new registration.
    session.sni.registered = false;
    Replace(session);
}

// Covers a watcher that was there before any host: ShowSni turned the item down then, and can
// register it now.
void OnHostRegistered(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer) {
    X11Session& session = Session();
    if (!session.sni.registered) Replace(session);
}

// Where the session bus is, if the desktop has one: its address in the
// environment, or the socket in the runtime folder. Never one that would
// start a bus (GLib's own lookup falls back to launching one).
std::string SessionBusAddress() {
    const gchar* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    // A variable set to nothing counts as unset, and the runtime folder is tried next.
    if (address && *address) return address;
    const gchar* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return "";
    gchar* socket = g_build_filename(runtime, "bus", nullptr);
    std::string found;
    if (g_file_test(socket, G_FILE_TEST_EXISTS)) {
        // Characters with a meaning in D-Bus addresses, such as a comma in the path, have to be
        // escaped.
        gchar* escaped = g_dbus_address_escape_value(socket);
        found = std::string("unix:path=") + escaped;
        g_free(escaped);
    }
    g_free(socket);
    return found;
}

// A connection of our own, so that the bus going away does not end zuvo as
// GLib's shared one would; tried once.
bool Connect(X11Session& session) {
    Sni& sni = session.sni;
    if (sni.bus) return true;
    if (sni.triedBus) return false;
    // Set before the attempt, so any failure below is final until ReleaseSni resets the record;
    // otherwise each attempt to place the icon would try the bus again.
    sni.triedBus = true;
    const std::string address = SessionBusAddress();
    if (address.empty()) return false;
    GError* error = nullptr;
    // The second flag makes GLib introduce us to the bus daemon, which is needed before names can
    // be owned or watched.
    sni.bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!sni.bus) {
        g_error_free(error);
        return false;
    }
    // The watch and the subscription live as long as the connection, through hiding and showing,
    // so that a panel started later still gets the icon.
    sni.watcherWatch = g_bus_watch_name_on_connection(sni.bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                      OnWatcherAppeared, OnWatcherVanished, nullptr, nullptr);
    sni.hostSignal = g_dbus_connection_signal_subscribe(sni.bus, nullptr, kWatcherName,
                                                        "StatusNotifierHostRegistered", kWatcherPath, nullptr,
                                                        G_DBUS_SIGNAL_FLAGS_NONE, OnHostRegistered, nullptr, nullptr);
    return true;
}

void EmitItemSignal(X11Session& session, const char* name) {
    g_dbus_connection_emit_signal(session.sni.bus, nullptr, kItemPath, "org.kde.StatusNotifierItem", name, nullptr,
                                  nullptr);
}

}  // namespace

// Works both as the first showing and as a refresh. Once registered it makes no blocking call and
// only announces a changed tip, which hosts then read back through ItemProperty.
bool ShowSni(X11Session& session) {
    Sni& sni = session.sni;
    if (!Connect(session)) return false;
    if (sni.registered) {
        if (sni.shownTip != session.tray.tip) {
            sni.shownTip = session.tray.tip;
            EmitItemSignal(session, "NewToolTip");
        }
        return true;
    }
    // The order matters: without a host nothing is exported, and the objects and the name must
    // exist before the watcher passes the name on to hosts that will read them.
    if (!HostRegistered(sni.bus) || !Export(session) || !RegisterWithWatcher(session)) return false;
    sni.registered = true;
    // Hosts read the tip when they take the item, so it counts as told without a signal.
    sni.shownTip = session.tray.tip;
    return true;
}

// Called by RunMenu before it builds anything. The items are copied, since they belong to the
// caller, and on true RunMenu returns as if nothing had been chosen, so the capture triggers no
// command.
bool KeepingMenu(X11Session& session, const std::vector<MenuItem>& items) {
    Sni& sni = session.sni;
    if (!sni.capturing) return false;
    sni.captured = items;
    return true;
}

std::optional<POINT> TakeMenuPoint(X11Session& session) {
    const std::optional<POINT> at = session.sni.menuAt;
    // Forgotten once read, so a later menu the program opens by itself appears at its own point.
    session.sni.menuAt.reset();
    return at;
}

// Hosts drop the item when its name leaves the bus. The connection, the objects and the watch
// remain, and ShowSni can bring it back.
void HideSni(X11Session& session) {
    Sni& sni = session.sni;
    // Cleared even without a bus or a name, so that the next ShowSni goes through registration
    // again.
    sni.registered = false;
    if (!sni.bus || sni.name.empty()) return;
    GVariant* reply = CallSync(sni.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "ReleaseName", g_variant_new("(s)", sni.name.c_str()), "(u)");
    if (reply) g_variant_unref(reply);
    // Emptied whether or not the bus answered, which makes Export ask for the name afresh.
    sni.name.clear();
}

void ReleaseSni(X11Session& session) {
    // First, while the connection it needs is still there.
    HideSni(session);
    Sni& sni = session.sni;
    if (sni.watcherWatch) g_bus_unwatch_name(sni.watcherWatch);
    if (sni.bus) {
        if (sni.hostSignal) g_dbus_connection_signal_unsubscribe(sni.bus, sni.hostSignal);
        if (sni.itemObject) g_dbus_connection_unregister_object(sni.bus, sni.itemObject);
        if (sni.menuObject) g_dbus_connection_unregister_object(sni.bus, sni.menuObject);
        // Sends what is still queued before our reference to the connection goes.
        g_dbus_connection_flush_sync(sni.bus, nullptr, nullptr);
        g_object_unref(sni.bus);
    }
    if (sni.pixmaps) g_variant_unref(sni.pixmaps);
    // Zeroes every id and pointer released above, so a second call finds nothing to do; it also
    // clears triedBus, so a new session may try the bus again.
    sni = Sni{};
}

}  // namespace port::x11
