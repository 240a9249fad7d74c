#!/usr/bin/python3
"""A file manager's window, as far as dragging goes.

  dragsource.py FILE...

Shows a window named "drag source"; pressing the mouse on it and moving
starts a drag of the FILEs as a GTK file manager drags them: their
addresses, also offered as text. Prints "dragging" when the drag starts,
then the action the drop took ("copy", "move", "link" or "none") when it
ends, and quits.
"""
import os
import sys

# Local files only: GIO would otherwise start the desktop's virtual file
# system daemon, whose FUSE mount in ~/.cache/gvfs outlives the scenario.
os.environ["GIO_USE_VFS"] = "local"

import gi  # noqa: E402

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, Gtk  # noqa: E402

if len(sys.argv) < 2:
    sys.exit(__doc__)
uris = [Gio.File.new_for_path(path).get_uri() for path in sys.argv[1:]]

window = Gtk.Window(title="drag source")
window.move(10, 10)
window.set_default_size(120, 80)
box = Gtk.EventBox()
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [],
                    Gdk.DragAction.COPY | Gdk.DragAction.MOVE | Gdk.DragAction.LINK)
box.drag_source_add_uri_targets()
box.drag_source_add_text_targets()
box.connect("drag-data-get", lambda widget, context, data, info, time: data.set_uris(uris))
box.connect("drag-begin", lambda widget, context: print("dragging", flush=True))

ACTIONS = {Gdk.DragAction.COPY: "copy", Gdk.DragAction.MOVE: "move", Gdk.DragAction.LINK: "link"}


def ended(widget, context):
    print(ACTIONS.get(context.get_selected_action(), "none"), flush=True)
    Gtk.main_quit()


box.connect("drag-end", ended)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
