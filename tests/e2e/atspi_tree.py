#!/usr/bin/python3
"""Reads the editor's window as a screen reader does, through AT-SPI.

  atspi_tree.py tree APP_NAME      prints the window's accessible tree, one
                                   object a line: depth, role, name and
                                   description, separated by tabs
  atspi_tree.py names APP_NAME SECONDS
                                   prints "listening", then for SECONDS the
                                   name changes the application announces,
                                   one a line: role and the object's name

Waits up to 20 seconds for the application to appear on the bus.
"""
import sys
import time

import pyatspi
from gi.repository import GLib


def find_app(name):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.2)
    sys.exit(f"atspi_tree: no application {name!r} on the accessibility bus")


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def tree(node, depth=0):
    print(f"{depth}\t{node.getRoleName()}\t{clean(node.name)}\t{clean(node.description)}")
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            tree(child, depth + 1)


def names(app_name, seconds):
    find_app(app_name)

    def changed(event):
        # The event carries the object; its name is read back from it.
        try:
            if event.source.getApplication().name != app_name:
                return
            role, name = event.source.getRoleName(), event.source.name
        except Exception:
            return
        print(f"{role}\t{clean(name)}", flush=True)

    pyatspi.Registry.registerEventListener(changed, "object:property-change:accessible-name")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    print("listening", flush=True)
    pyatspi.Registry.start()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "tree":
        app = find_app(sys.argv[2])
        for i in range(app.childCount):
            tree(app.getChildAtIndex(i))
    elif len(sys.argv) == 4 and sys.argv[1] == "names":
        names(sys.argv[2], float(sys.argv[3]))
    else:
        sys.exit(__doc__)


main()
