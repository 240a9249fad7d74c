#!/usr/bin/python3
"""Reads the editor's window as a screen reader does, through AT-SPI.

  atspi_tree.py tree APP_NAME      prints the window's accessible tree, one
                                   object a line: depth, role, name and
                                   description, separated by tabs
  atspi_tree.py text APP_NAME      prints the content of the application's
                                   first text object as it is, line ends LF
  atspi_tree.py details APP_NAME   the tree as "tree" prints it, and after
                                   the description each object's states
                                   and its relations ("labelled by:NAME"),
                                   comma-separated; windows opened over the
                                   main one (message boxes) included
  atspi_tree.py extents APP_NAME   prints, for each object, its role, name
                                   and box on the screen: x, y, width and
                                   height, separated by tabs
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


def details(node, depth=0):
    states = sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
    relations = []
    for relation in node.getRelationSet():
        kind = pyatspi.relationToString(relation.getRelationType())
        for i in range(relation.getNTargets()):
            relations.append(f"{kind}:{clean(relation.getTarget(i).name)}")
    print(f"{depth}\t{node.getRoleName()}\t{clean(node.name)}\t{clean(node.description)}"
          f"\t{','.join(states)}\t{','.join(relations)}")
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            details(child, depth + 1)


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    print(f"{node.getRoleName()}\t{clean(node.name)}\t{box.x}\t{box.y}\t{box.width}\t{box.height}")
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            extents(child)


def first_text(node):
    if node.getRoleName() == "text":
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        found = first_text(child) if child is not None else None
        if found is not None:
            return found
    return None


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
    elif len(sys.argv) == 3 and sys.argv[1] == "details":
        app = find_app(sys.argv[2])
        for i in range(app.childCount):
            details(app.getChildAtIndex(i))
    elif len(sys.argv) == 3 and sys.argv[1] == "extents":
        app = find_app(sys.argv[2])
        for i in range(app.childCount):
            extents(app.getChildAtIndex(i))
    elif len(sys.argv) == 3 and sys.argv[1] == "text":
        node = first_text(find_app(sys.argv[2]))
        if node is None:
            sys.exit("atspi_tree: the application shows no text object")
        text = node.queryText()
        sys.stdout.write(text.getText(0, text.characterCount))
    elif len(sys.argv) == 4 and sys.argv[1] == "names":
        names(sys.argv[2], float(sys.argv[3]))
    else:
        sys.exit(__doc__)


main()
