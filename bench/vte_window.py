#!/usr/bin/python3
# A VTE terminal (the engine of GNOME Terminal, Xfce Terminal and Tilix) in
# a GTK window of its own on the current X display, running one command;
# the window closes when the command ends.
#
#   vte_window.py COLUMNS ROWS COMMAND...

import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Vte", "2.91")
gi.require_version("Pango", "1.0")
from gi.repository import GLib, Gtk, Pango, Vte  # noqa: E402

columns, rows, command = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
window = Gtk.Window()
terminal = Vte.Terminal()
terminal.set_font(Pango.FontDescription("DejaVu Sans Mono 11"))
terminal.set_size(columns, rows)
window.add(terminal)
window.connect("destroy", Gtk.main_quit)
terminal.connect("child-exited", lambda *_: Gtk.main_quit())
window.show_all()
environment = [f"{name}={value}" for name, value in os.environ.items()]
terminal.spawn_async(Vte.PtyFlags.DEFAULT, os.getcwd(), command, environment, GLib.SpawnFlags.DEFAULT,
                     None, None, -1, None, None)
Gtk.main()
