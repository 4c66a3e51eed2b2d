#!/usr/bin/env python3
"""A stand-in for the desktop's notification service (org.freedesktop.Notifications).

Runs on the session bus named by DBUS_SESSION_BUS_ADDRESS. Every notice shown is
written to standard output as one JSON line {"event": "notify", ...}; a line
"click <id>" on standard input invokes the notice's default action, "close <id>"
closes it. "ready" is printed once the name is owned.
"""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"

state = {"next": 0, "connection": None}


def emit(line):
    sys.stdout.write(json.dumps(line) + "\n")
    sys.stdout.flush()


def signal(member, *values):
    types = "(uu)" if member == "NotificationClosed" else "(us)"
    state["connection"].emit_signal(None, PATH, NAME, member, GLib.Variant(types, values))


def on_call(_conn, _sender, _path, _iface, method, params, invocation):
    if method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        state["next"] += 1
        emit({"event": "notify", "id": state["next"], "app": app, "icon": icon,
              "summary": summary, "body": body, "actions": actions,
              "hints": {k: str(v) for k, v in hints.items()}})
        invocation.return_value(GLib.Variant("(u)", (state["next"],)))
    elif method == "CloseNotification":
        (notice,) = params.unpack()
        emit({"event": "close-requested", "id": notice})
        invocation.return_value(None)
        signal("NotificationClosed", notice, 3)
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("norb-e2e", "norb", "1", "1.2")))


def on_command(source, _condition):
    line = source.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if len(words) == 2 and words[0] == "click":
        signal("ActionInvoked", int(words[1]), "default")
    elif len(words) == 2 and words[0] == "close":
        signal("NotificationClosed", int(words[1]), 2)
    return True


def on_bus(connection, _name):
    state["connection"] = connection
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object(PATH, info, on_call, None, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus,
                 lambda *_: emit({"event": "ready"}), lambda *_: loop.quit())
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP,
                  lambda *args: on_command(sys.stdin, args[1]))
loop.run()
