#!/usr/bin/python3
# A desktop terminal's window for the end-to-end tests, on a virtual X
# server of its own: VTE (the engine of GNOME Terminal, Xfce Terminal and
# Tilix) in a GTK window of this process, kitty through its remote control,
# or Alacritty, whose cells cannot be read back.
#
#   terminal_window.py probe KIND
#   terminal_window.py run KIND CONTROL COLUMNS ROWS DIRECTORY -- COMMAND...
#
# probe exits 0 when KIND can run here, else 77 with the reason. run starts
# the window on COMMAND and answers requests in the directory CONTROL: the
# test writes "request" (by a rename), the window removes it and writes
# "reply" the same way. Requests: "screen" (the columns and rows, the
# cursor's column and row, 0-based, then every row padded with blanks to the
# width), "resize COLUMNS ROWS", "type" (the bytes of the file "keys", sent
# as if typed) and "quit". Xvfb picks a free display number itself
# (-displayfd), so that windows of tests running side by side never meet.
# The window ends by itself after its time limit.

import os
import select
import shutil
import subprocess
import sys
import time
import unicodedata

TIME_LIMIT = 120
SKIP = 77


def probe(kind):
    if shutil.which("Xvfb") is None:
        return "Xvfb is missing (Debian: xvfb)"
    if kind == "vte":
        try:
            import gi

            gi.require_version("Gtk", "3.0")
            gi.require_version("Vte", "2.91")
            from gi.repository import Gtk, Vte  # noqa: F401
        except (ImportError, ValueError) as error:
            return f"VTE cannot be loaded: {error} (Debian: python3-gi gir1.2-gtk-3.0 gir1.2-vte-2.91)"
        return None
    if kind in ("kitty", "alacritty"):
        return None if shutil.which(kind) else f"{kind} is missing (Debian: {kind})"
    return f"unknown terminal {kind}"


def start_xvfb(log):
    reader, writer = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(writer), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(writer,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    os.close(writer)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n"):
        if not select.select([reader], [], [], max(0, deadline - time.monotonic()))[0]:
            break
        chunk = os.read(reader, 16)
        if not chunk:
            break
        number += chunk
    os.close(reader)
    if not number.strip().isdigit():
        server.kill()
        sys.exit("Xvfb did not start")
    return server, ":" + number.decode().strip()


def width(text):
    return sum(0 if unicodedata.combining(c) else 2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def padded(row, columns):
    return row + " " * max(0, columns - width(row))


def answer(control, text):
    with open(os.path.join(control, "reply.part"), "w", encoding="utf-8") as out:
        out.write(text)
    os.rename(os.path.join(control, "reply.part"), os.path.join(control, "reply"))


def take_request(control):
    path = os.path.join(control, "request")
    try:
        with open(path, encoding="utf-8") as request:
            words = request.read().split()
    except FileNotFoundError:
        return None
    os.remove(path)
    return words


def keys(control):
    with open(os.path.join(control, "keys"), "rb") as typed:
        return typed.read()


def run_vte(control, columns, rows, directory, command, deadline):
    import gi

    gi.require_version("Gtk", "3.0")
    gi.require_version("Vte", "2.91")
    gi.require_version("Pango", "1.0")
    from gi.repository import GLib, Gtk, Pango, Vte

    window = Gtk.Window()
    terminal = Vte.Terminal()
    terminal.set_font(Pango.FontDescription("DejaVu Sans Mono 11"))
    # Unlimited, so that no row is ever dropped: the scroll bar's range and
    # the cursor's row then count rows alike.
    terminal.set_scrollback_lines(-1)
    terminal.set_size(columns, rows)
    window.add(terminal)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    environment = [f"{name}={value}" for name, value in os.environ.items()]
    # The pseudo terminal in UTF-8 before the child starts: VTE would set
    # the mode later, and the run would find the terminal's modes changed.
    pty = terminal.pty_new_sync(Vte.PtyFlags.DEFAULT, None)
    pty.set_utf8(True)
    terminal.set_pty(pty)
    pty.spawn_async(directory, command, environment, GLib.SpawnFlags.DEFAULT, None, None, -1, None,
                    lambda source, result: source.spawn_finish(result))

    def screen():
        shown_columns, shown_rows = terminal.get_column_count(), terminal.get_row_count()
        # The terminal's screen is the buffer's last rows, whatever was scrolled off above.
        top = int(terminal.get_vadjustment().get_upper()) - shown_rows
        column, row = terminal.get_cursor_position()
        lines = [f"{shown_columns} {shown_rows}", f"{column} {row - top}"]
        for index in range(top, top + shown_rows):
            text = terminal.get_text_range(index, 0, index, shown_columns, None)[0] or ""
            lines.append(padded(text.rstrip("\n"), shown_columns))
        return "\n".join(lines) + "\n"

    resizing = []

    def resize():
        # The window has to take the terminal's new size too, or its old
        # allocation sets the terminal back.
        columns, rows, give_up = resizing
        settled = (terminal.get_column_count(), terminal.get_row_count()) == (columns, rows)
        if not settled and time.monotonic() < give_up:
            terminal.set_size(columns, rows)
            natural = terminal.get_preferred_size()[1]
            window.resize(natural.width, natural.height)
            return
        resizing.clear()
        answer(control, f"{terminal.get_column_count()} {terminal.get_row_count()}\n")

    def serve():
        if time.monotonic() > deadline:
            Gtk.main_quit()
            return False
        if resizing:
            resize()
            return True
        request = take_request(control)
        if request is None:
            return True
        if request[0] == "screen":
            answer(control, screen())
        elif request[0] == "resize":
            resizing[:] = [int(request[1]), int(request[2]), time.monotonic() + 10]
        elif request[0] == "type":
            terminal.feed_child(keys(control))
            answer(control, "typed\n")
        elif request[0] == "quit":
            answer(control, "quit\n")
            Gtk.main_quit()
            return False
        return True

    GLib.timeout_add(5, serve)
    Gtk.main()


class Kitty:
    def __init__(self, control, columns, rows, directory, command, log):
        self.socket = "unix:" + os.path.join(control, "kitty.socket")
        config = os.path.join(control, "kitty.conf")
        with open(config, "w", encoding="utf-8") as out:
            out.write(
                "allow_remote_control yes\n"
                f"initial_window_width {columns}c\ninitial_window_height {rows}c\n"
                "remember_window_size no\nplacement_strategy top-left\nwindow_padding_width 0\n"
                "font_family DejaVu Sans Mono\nfont_size 11\nscrollback_lines 10000\n"
                "enable_audio_bell no\nupdate_check_interval 0\nconfirm_os_window_close 0\n")
        environment = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1", KITTY_CONFIG_DIRECTORY=control,
                           XDG_CACHE_HOME=control)
        self.process = subprocess.Popen(
            ["kitty", "--config", config, "--listen-on", self.socket, "--directory", directory, *command],
            env=environment, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.environment = environment

    def remote(self, *words, data=None):
        return subprocess.run(["kitty", "@", "--to", self.socket, *words], input=data, capture_output=True,
                              env=self.environment, timeout=20).stdout

    def size(self):
        import json

        listing = self.remote("ls")
        if not listing:
            return None
        window = json.loads(listing)[0]["tabs"][0]["windows"][0]
        return window["columns"], window["lines"]

    def screen(self):
        import re

        columns, rows = self.size()
        text = self.remote("get-text", "--extent", "screen", "--add-cursor", "--add-wrap-markers")
        text = text.decode("utf-8", "replace")
        # The cursor comes last: its row and column, 1-based, then its shape.
        position = list(re.finditer(r"\x1b\[(\d+);(\d+)H", text))[-1]
        body = re.sub(r"\x1b\[[0-9;?]*[ -/]*[@-~]", "", text[:position.start()])
        # Every row ends in CR, a wrapped one without the LF.
        lines = body.replace("\r\n", "\r").split("\r")[:rows]
        lines += [""] * (rows - len(lines))
        cursor = f"{int(position.group(2)) - 1} {int(position.group(1)) - 1}"
        return "\n".join([f"{columns} {rows}", cursor] + [padded(line, columns) for line in lines]) + "\n"

    def serve(self, control, deadline):
        while time.monotonic() < deadline and self.process.poll() is None:
            request = take_request(control)
            if request is None:
                time.sleep(0.005)
            elif request[0] == "screen":
                answer(control, self.screen())
            elif request[0] == "resize":
                wanted = (int(request[1]), int(request[2]))
                self.remote("resize-os-window", "--unit", "cells", "--width", request[1], "--height", request[2])
                size = self.size()
                while size != wanted and time.monotonic() < deadline:
                    time.sleep(0.02)
                    size = self.size()
                answer(control, f"{size[0]} {size[1]}\n")
            elif request[0] == "type":
                self.remote("send-text", "--stdin", data=keys(control))
                answer(control, "typed\n")
            elif request[0] == "quit":
                answer(control, "quit\n")
                return


def serve_without_cells(control, process, deadline):
    while time.monotonic() < deadline and process.poll() is None:
        request = take_request(control)
        if request is None:
            time.sleep(0.005)
        elif request[0] == "quit":
            answer(control, "quit\n")
            return
        else:
            answer(control, "unsupported\n")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "probe":
        reason = probe(sys.argv[2])
        if reason:
            print(reason)
            sys.exit(SKIP)
        return
    if len(sys.argv) < 9 or sys.argv[1] != "run" or sys.argv[7] != "--":
        sys.exit(__doc__ or "usage: terminal_window.py run KIND CONTROL COLUMNS ROWS DIRECTORY -- COMMAND...")
    kind, control, columns, rows, directory = sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
    command = sys.argv[8:]
    deadline = time.monotonic() + TIME_LIMIT
    with open(os.path.join(control, "window.log"), "wb") as log:
        server, display = start_xvfb(log)
        os.environ["DISPLAY"] = display
        terminal = None
        try:
            if kind == "vte":
                run_vte(control, columns, rows, directory, command, deadline)
            elif kind == "kitty":
                terminal = Kitty(control, columns, rows, directory, command, log)
                terminal.serve(control, deadline)
            elif kind == "alacritty":
                environment = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1")
                terminal = subprocess.Popen(
                    # No socket for remote messages: a window ended by a
                    # signal would leave it behind in the temporary folder.
                    ["alacritty", "--config-file", "/dev/null", "-o", "ipc_socket=false",
                     "-o", f"window.dimensions.columns={columns}",
                     "-o", f"window.dimensions.lines={rows}", "-o", "font.normal.family=DejaVu Sans Mono",
                     "-o", "font.size=11", "--working-directory", directory, "-e", *command],
                    env=environment, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
                serve_without_cells(control, terminal, deadline)
        finally:
            process = getattr(terminal, "process", terminal)
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
            server.terminate()
            server.wait()


if __name__ == "__main__":
    main()
