#!/usr/bin/python3
"""A window that offers files for drag and drop, as a file manager does (text/uri-list).

    drag_source.py PATH...

Prints "ready X Y" (the middle of its drag area, in root coordinates) once it is on screen, then
"sent" each time a drop took its data."""

import sys
import urllib.parse

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

URIS = ["file://" + urllib.parse.quote(p) for p in sys.argv[1:]]


def main():
    win = Gtk.Window(title="drag source")
    win.set_default_size(160, 120)
    win.move(20, 20)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    win.add(area)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    area.drag_source_add_uri_targets()

    def on_get(_w, _ctx, data, _info, _time):
        data.set_uris(URIS)
        print("sent", flush=True)

    area.connect("drag-data-get", on_get)
    win.connect("destroy", Gtk.main_quit)

    def report():
        gdk_win = area.get_window()
        if gdk_win is None:
            return True
        _, x, y = gdk_win.get_origin()
        alloc = area.get_allocation()
        print("ready %d %d" % (x + alloc.width // 2, y + alloc.height // 2), flush=True)
        return False

    win.show_all()
    GLib.timeout_add(300, report)
    Gtk.main()


if __name__ == "__main__":
    main()
