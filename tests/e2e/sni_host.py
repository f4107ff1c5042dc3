"""A test-owned StatusNotifierWatcher and host on the session bus, and the
questions a panel asks an item, for the end-to-end checks of zuvo's
StatusNotifierItem.

  sni_host.py watcher [--no-host] [--host-after SECONDS]
      owns org.kde.StatusNotifierWatcher until killed; prints "item NAME"
      when an item registers and "gone NAME" when its name leaves the bus.
      With --no-host it reports no host; --host-after registers one later
      and says so with StatusNotifierHostRegistered.
  sni_host.py props NAME             the item's properties, one key=value a line
  sni_host.py pixmaps NAME DIR       each IconPixmap entry as DIR/SIZE.rgba
                                     (straight RGBA bytes, row by row)
  sni_host.py layout NAME            AboutToShow(0), then the whole layout:
                                     "DEPTH ID TYPE TOGGLE LABEL" a line
  sni_host.py layout-group NAME      the same after AboutToShowGroup([0])
  sni_host.py click NAME ID          Event(ID, "clicked")
  sni_host.py click-and-watch NAME ID
                                     the same, then AboutToShow(0): prints the
                                     ItemsPropertiesUpdated that follows,
                                     "updated ID..." and "removed ID:PROP,..."
  sni_host.py context NAME X Y       ContextMenu(X, Y)
  sni_host.py activate NAME COUNT GAP_MS
                                     COUNT Activate calls, GAP_MS apart
  sni_host.py owner NAME             exits 0 while NAME has an owner

Uses GLib's Gio from Debian's python3-gi.
"""
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_PATH = "/StatusNotifierItem"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
TIMEOUT_MS = 5000

WATCHER_XML = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>"""


def say(line):
    print(line, flush=True)


def run_watcher(args):
    host = "--no-host" not in args
    host_after = None
    if "--host-after" in args:
        host_after = float(args[args.index("--host-after") + 1])
        host = False
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    items = []
    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)

    def emit(name, parameters=None):
        bus.emit_signal(None, WATCHER_PATH, WATCHER, name, parameters)

    def on_call(_conn, sender, _path, _iface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            service = parameters.unpack()[0]
            # A path alone names the item at the sender's own name.
            name = sender if service.startswith("/") else service
            if name not in items:
                items.append(name)
            say("item " + name)
            emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (name,)))
        invocation.return_value(None)

    def on_get(_conn, _sender, _path, _iface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", host)
        return GLib.Variant("i", 0)

    bus.register_object(WATCHER_PATH, node.interfaces[0], on_call, on_get, None)

    def on_owner_changed(_conn, _sender, _path, _iface, _signal, parameters):
        name, _old, new = parameters.unpack()
        if name in items and not new:
            items.remove(name)
            say("gone " + name)
            emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (name,)))

    bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                         "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE, on_owner_changed)
    loop = GLib.MainLoop()

    def on_acquired(*_):
        say("watcher ready")

    def on_lost(*_):
        say("watcher lost its name")
        loop.quit()

    Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.NONE, on_acquired, on_lost)

    def register_host():
        nonlocal host
        host = True
        emit("StatusNotifierHostRegistered")
        say("host registered")
        return False

    if host_after is not None:
        GLib.timeout_add(int(host_after * 1000), register_host)
    loop.run()


def call(bus, name, path, iface, method, parameters=None, reply=None):
    return bus.call_sync(name, path, iface, method, parameters,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)


def get_all(bus, name, path, iface):
    return call(bus, name, path, "org.freedesktop.DBus.Properties", "GetAll",
                GLib.Variant("(s)", (iface,)), "(a{sv})").unpack()[0]


def get(bus, name, prop):
    reply = call(bus, name, ITEM_PATH, "org.freedesktop.DBus.Properties", "Get",
                 GLib.Variant("(ss)", (ITEM, prop)), "(v)")
    return reply.get_child_value(0).get_variant()


def props(bus, name):
    values = get_all(bus, name, ITEM_PATH, ITEM)
    for key in sorted(values):
        if key.endswith("Pixmap"):
            say("%s=%d" % (key, len(values[key])))
        elif key == "ToolTip":
            say("ToolTip=" + values[key][2])
        else:
            say("%s=%s" % (key, values[key]))
    # The types hosts are particular about.
    say("WindowId.type=" + get(bus, name, "WindowId").get_type_string())
    say("Menu.type=" + get(bus, name, "Menu").get_type_string())


def pixmaps(bus, name, directory):
    for width, height, data in get(bus, name, "IconPixmap").unpack():
        argb = bytes(data)
        rgba = bytearray(len(argb))
        rgba[0::4] = argb[1::4]
        rgba[1::4] = argb[2::4]
        rgba[2::4] = argb[3::4]
        rgba[3::4] = argb[0::4]
        with open("%s/%d.rgba" % (directory, width), "wb") as out:
            out.write(rgba)
        say("%dx%d" % (width, height))


def print_layout(node, depth=0):
    item_id, properties, children = node
    kind = properties.get("type", "standard")
    toggle = "%s:%d" % (properties["toggle-type"], properties.get("toggle-state", -1)) \
        if "toggle-type" in properties else "-"
    say("%d %d %s %s %s" % (depth, item_id, kind, toggle, properties.get("label", "")))
    for child in children:
        print_layout(child, depth + 1)


def layout(bus, name, group):
    menu_path = get(bus, name, "Menu").unpack()
    if group:
        call(bus, name, menu_path, MENU, "AboutToShowGroup", GLib.Variant("(ai)", ([0],)), "(aiai)")
    else:
        call(bus, name, menu_path, MENU, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
    revision, root = call(bus, name, menu_path, MENU, "GetLayout",
                          GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))").unpack()
    print_layout(root)


def click(bus, name, item_id):
    menu_path = get(bus, name, "Menu").unpack()
    call(bus, name, menu_path, MENU, "Event",
         GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("s", ""), 0)), None)


def click_and_watch(bus, name, item_id):
    menu_path = get(bus, name, "Menu").unpack()
    seen = []
    loop = GLib.MainLoop()

    def on_signal(_conn, _sender, _path, _iface, _signal, parameters):
        seen.append(parameters.unpack())
        loop.quit()

    bus.signal_subscribe(name, MENU, "ItemsPropertiesUpdated", menu_path, None,
                         Gio.DBusSignalFlags.NONE, on_signal)
    click(bus, name, item_id)
    # The click reaches the program as a posted command: ask until the menu
    # it leaves is told of.
    deadline = time.monotonic() + TIMEOUT_MS / 1000.0

    def ask():
        if seen or time.monotonic() > deadline:
            loop.quit()
            return False
        call(bus, name, menu_path, MENU, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
        return True

    GLib.timeout_add(200, ask)
    loop.run()
    if not seen:
        sys.exit("sni_host.py: no ItemsPropertiesUpdated")
    updated, removed = seen[0]
    say("updated " + " ".join(str(item_id) for item_id, _props in updated))
    say("removed " + " ".join("%d:%s" % (item_id, ",".join(props)) for item_id, props in removed))


def activate(bus, name, count, gap_ms):
    for k in range(count):
        if k:
            time.sleep(gap_ms / 1000.0)
        call(bus, name, ITEM_PATH, ITEM, "Activate", GLib.Variant("(ii)", (0, 0)), None)


def owner(bus, name):
    reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")
    return reply.unpack()[0]


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    command, args = argv[1], argv[2:]
    if command == "watcher":
        run_watcher(args)
        return 0
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    try:
        if command == "props" and len(args) == 1:
            props(bus, args[0])
        elif command == "pixmaps" and len(args) == 2:
            pixmaps(bus, args[0], args[1])
        elif command in ("layout", "layout-group") and len(args) == 1:
            layout(bus, args[0], command == "layout-group")
        elif command == "click" and len(args) == 2:
            click(bus, args[0], int(args[1]))
        elif command == "click-and-watch" and len(args) == 2:
            click_and_watch(bus, args[0], int(args[1]))
        elif command == "context" and len(args) == 3:
            call(bus, args[0], ITEM_PATH, ITEM, "ContextMenu",
                 GLib.Variant("(ii)", (int(args[1]), int(args[2]))), None)
        elif command == "activate" and len(args) == 3:
            activate(bus, args[0], int(args[1]), int(args[2]))
        elif command == "owner" and len(args) == 1:
            return 0 if owner(bus, args[0]) else 1
        else:
            sys.exit("sni_host.py: bad command or arguments: " + " ".join(argv[1:]))
    except GLib.Error as error:
        sys.exit("sni_host.py: " + error.message)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
