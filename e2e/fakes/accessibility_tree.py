#!/usr/bin/env python3
"""Prints the accessibility tree an application exposes on the AT-SPI bus, as JSON.

The bus is found through the session bus named by DBUS_SESSION_BUS_ADDRESS, as a
screen reader finds it. The first argument is the application's name. Each node is
{"role", "name", "description", "states", "attributes", "children"}, and "text" for
live regions (what a screen reader announces from them); nodes the
toolkit marks as not showing are kept (a screen reader can still reach them).
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

STATES = {
    Atspi.StateType.SELECTED: "selected",
    Atspi.StateType.REQUIRED: "required",
    Atspi.StateType.CHECKED: "checked",
    Atspi.StateType.EXPANDED: "expanded",
    Atspi.StateType.FOCUSED: "focused",
    Atspi.StateType.SHOWING: "showing",
    Atspi.StateType.ENABLED: "enabled",
}
MAX_DEPTH = 120


def node_of(accessible, depth):
    try:
        states = accessible.get_state_set()
        node = {
            "role": accessible.get_role_name(),
            "name": accessible.get_name() or "",
            "description": accessible.get_description() or "",
            "states": [name for state, name in STATES.items() if states.contains(state)],
            "attributes": dict(accessible.get_attributes() or {}),
            "children": [],
        }
        if node["attributes"].get("live") in ("polite", "assertive"):
            node["text"] = Atspi.Text.get_text(accessible, 0, -1) or ""
        count = accessible.get_child_count()
    except Exception as error:  # a node that went away while read
        return {"role": "gone", "name": str(error), "description": "", "states": [],
                "attributes": {}, "children": []}
    if depth < MAX_DEPTH:
        for index in range(count):
            child = accessible.get_child_at_index(index)
            if child is not None:
                node["children"].append(node_of(child, depth + 1))
    return node


def main():
    wanted = sys.argv[1]
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_name() == wanted:
            json.dump(node_of(app, 0), sys.stdout)
            return 0
    json.dump(None, sys.stdout)
    return 0


sys.exit(main())
