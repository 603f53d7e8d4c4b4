"""A stand-in for the file manager: a small GTK window at the screen's top-left corner that
offers the files named on the command line as a drag (text/uri-list). Prints "ready" once
shown; quits after its drag has ended."""
import os
import sys

# The paths as bytes, and out of argv: GTK reads argv as UTF-8 text, and a file name need not
# be UTF-8.
PATHS = [os.fsencode(a) for a in sys.argv[1:]]
del sys.argv[1:]

import gi  # noqa: E402

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

SIZE = 200


def main():
    uris = [GLib.filename_to_uri(p, None) for p in PATHS]
    win = Gtk.Window(title="drag-source")
    win.set_default_size(SIZE, SIZE)
    win.move(0, 0)
    box = Gtk.EventBox()
    win.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()
    box.connect("drag-data-get", lambda w, ctx, data, info, time: data.set_uris(uris))
    box.connect("drag-end", lambda *a: GLib.timeout_add(300, Gtk.main_quit))
    win.connect("destroy", Gtk.main_quit)
    win.connect("map-event", lambda *a: print("ready", flush=True))
    win.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
