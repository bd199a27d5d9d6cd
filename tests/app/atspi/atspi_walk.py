#!/usr/bin/python3
"""The window as a screen-reader user meets it: the real program under Xvfb, on a private
D-Bus session with its own accessibility bus (at-spi2-core's launcher), read over AT-SPI
with pyatspi and driven with the keyboard alone (xdotool's key events, nothing clicked).

It walks the log tabs (a page-tab list, switched with Right and Ctrl+Tab), the panes' and
logs' names, the View menu's checks (read without opening it), then goes to the port list
by keys, starts a port's bridge from the row's menu (the Menu key), reads the row's link
health as its description and in the details box (Alt+Return), and stops the bridge the
same way.

Usage: atspi_walk.py BIN_DIR
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

DEADLINE_S = 90  # generous: the suite runs this under full load


class Failure(Exception):
    pass


def wait_for(what, probe, deadline_s=DEADLINE_S):
    """Polls probe until it returns something true; fails naming what was awaited."""
    end = time.monotonic() + deadline_s
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


class Session:
    """The processes of one walk, each in a process group of its own, ended by its id."""

    def __init__(self, root):
        self.root = root
        self.groups = []
        self.env = dict(os.environ)
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                     "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "VCOM_DIR", "VSPD_STATE_DIR"):
            path = os.path.join(root, name.lower())
            os.makedirs(path, mode=0o700)
            self.env[name] = path
        self.env.update({
            "PELRIN_DISCOVERY_ADDRS": "127.255.255.255",
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "NO_AT_BRIDGE": "0",
        })
        for name in ("LANGUAGE", "PELRIN_LANG", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                     "WAYLAND_DISPLAY", "DISPLAY"):
            self.env.pop(name, None)

    def start(self, argv, cwd=None, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
        process = subprocess.Popen(argv, env=self.env, cwd=cwd or self.root, stdout=stdout,
                                   stderr=stderr, start_new_session=True)
        self.groups.append(process)
        return process

    def end(self):
        for process in reversed(self.groups):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                    process.wait(timeout=30)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    try:
                        os.killpg(process.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    process.wait()
            # What a launcher started in the group (the accessibility bus, the registry).
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def start_display(session):
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["/usr/bin/Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
         "1280x900x24"], env=session.env, pass_fds=(write_end,), stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    session.groups.append(process)
    os.close(write_end)
    number = b""
    end = time.monotonic() + DEADLINE_S
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk or time.monotonic() > end:
            raise Failure("Xvfb did not start")
        number += chunk
    os.close(read_end)
    session.env["DISPLAY"] = ":" + number.decode().strip()



def start_buses(session):
    bus = os.path.join(session.root, "session.sock")
    session.start(["/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                   "--address=unix:path=" + bus])
    wait_for("the session bus", lambda: os.path.exists(bus))
    session.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus
    session.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])

    # The window asks the session bus for the accessibility bus once, as it starts: the
    # launcher must answer before it is started (it is slow under load).
    def answers():
        asked = subprocess.run(
            ["/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
             "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=session.env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=DEADLINE_S)
        return asked.returncode == 0 and b"unix:" in asked.stdout

    wait_for("the accessibility bus", answers)


def start_pair_daemon(session, bin_dir):
    daemon = session.start([os.path.join(bin_dir, "vspbusd")], stdout=subprocess.PIPE)
    line = daemon.stdout.readline().decode()
    if "vspbusd: ready" not in line:
        raise Failure("the pair daemon did not start: " + line)


def refused_port():
    """A loopback port where nobody listens (bound, never listening, for the walk's life)."""
    holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    holder.bind(("127.0.0.1", 0))
    return holder, holder.getsockname()[1]


class Keys:
    def __init__(self, session):
        self.session = session

    def press(self, *keys):
        for key in keys:
            subprocess.run(["/usr/bin/xdotool", "key", "--clearmodifiers", key],
                           env=self.session.env, check=True, timeout=DEADLINE_S)


def main():
    bin_dir = sys.argv[1]
    root = tempfile.mkdtemp(prefix="pelrin-atspi-")
    os.chmod(root, 0o700)
    session = Session(root)
    holder = None
    try:
        start_display(session)
        start_buses(session)
        start_pair_daemon(session, bin_dir)
        holder, port = refused_port()
        data = os.path.join(session.env["XDG_DATA_HOME"], "pelrin")
        os.makedirs(data)
        subprocess.run([os.path.join(bin_dir, "pelrinctl"), "port", "add", "COM5", "--host",
                        "127.0.0.1", "--port", str(port), "--data-dir", data],
                       env=session.env, check=True, timeout=DEADLINE_S,
                       stdout=subprocess.DEVNULL)
        log_path = os.path.join(root, "pelrin.log")
        with open(log_path, "wb") as log:
            window = session.start([os.path.join(bin_dir, "pelrin")], cwd=data, stderr=log)
        try:
            walk(session)
        except Failure as failure:
            with open(log_path, errors="replace") as log:
                said = log.read()[-4000:]
            state = "running" if window.poll() is None else "ended with %s" % window.returncode
            raise Failure("%s\n(the window: %s; it said:\n%s)" % (failure, state, said))
    finally:
        session.end()
        if holder:
            holder.close()
        shutil.rmtree(root, ignore_errors=True)
    print("atspi walk: passed")


def walk(session):
    # pyatspi finds the accessibility bus through the session bus named here.
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.env["DBUS_SESSION_BUS_ADDRESS"]
    os.environ["DISPLAY"] = session.env["DISPLAY"]
    import pyatspi

    def application():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "PELRIN":
                return app
        return None

    def find_all(node, match, depth=0, found=None):
        found = [] if found is None else found
        if node is None or depth > 30:
            return found
        try:
            if match(node):
                found.append(node)
            count = node.childCount
        except Exception:  # a node that went while it was read
            return found
        # A table's cells are many; the walk reads them only where it asks for them.
        if node.getRole() == pyatspi.ROLE_TABLE and depth > 0:
            return found
        for i in range(count):
            try:
                find_all(node.getChildAtIndex(i), match, depth + 1, found)
            except Exception:
                pass
        return found

    def first(what, match, deadline_s=DEADLINE_S):
        return wait_for(what, lambda: (find_all(application(), match) or [None])[0], deadline_s)

    def has(node, state):
        return node.getState().contains(state)

    app = wait_for("PELRIN on the accessibility bus", application)
    frame = first("the main window", lambda n: n.getRole() == pyatspi.ROLE_FRAME
                  and "PELRIN" in n.name)

    # The log tabs: a page-tab list of two named tabs, the first shown.
    tabs = first("the log tabs", lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB_LIST)
    expect(tabs.name == "系统信息", "the tab list's name: " + tabs.name)
    page_tabs = [tabs.getChildAtIndex(i) for i in range(tabs.childCount)
                 if tabs.getChildAtIndex(i).getRole() == pyatspi.ROLE_PAGE_TAB]
    expect([t.name for t in page_tabs] == ["设备信息", "虚拟串口信息"],
           "the tabs: %s" % [t.name for t in page_tabs])
    expect(has(page_tabs[0], pyatspi.STATE_SELECTED), "the first tab is not selected")

    # The panes and logs have names and roles.
    for name in ("设备信息", "虚拟串口信息"):
        first("the log " + name, lambda n, name=name: n.name == name
              and n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY))
    first("the navigation tree", lambda n: n.name == "设备视图"
          and n.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE))
    first("the device list", lambda n: n.name == "设备信息"
          and n.getRole() == pyatspi.ROLE_TABLE)

    # The View menu's checks, read before the menu was ever opened.
    for name in ("工具栏", "状态栏"):
        item = first("the menu item " + name, lambda n, name=name: n.name == name
                     and n.getRole() in (pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_MENU_ITEM))
        expect(has(item, pyatspi.STATE_CHECKED), name + " is not checked")

    # The keyboard from here on. The window takes the input focus (no window manager).
    def focus_window():
        subprocess.run(["/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name",
                        "PELRIN", "windowfocus", "--sync"], env=session.env, check=True,
                       timeout=DEADLINE_S, stdout=subprocess.DEVNULL)
        wait_for("the window active", lambda: has(frame, pyatspi.STATE_ACTIVE))

    focus_window()
    keys = Keys(session)

    def focused(node):
        return has(node, pyatspi.STATE_FOCUSED)

    def focus_now():
        """Where the keyboard is: the focused widgets (a view's current cell is not one)."""
        return ["%s (%s)" % (n.name, n.getRoleName()) for n in find_all(
            application(), lambda n: has(n, pyatspi.STATE_FOCUSED)
            and n.getRole() != pyatspi.ROLE_TABLE_CELL)]

    def tab_to(what, match, limit=40):
        """Presses Tab until the focus is on what match names; no trap stops it. Each press
        is awaited (the focus moves) before the next, so none is skipped under load."""
        seen = []
        for _ in range(limit):
            before = focus_now()
            keys.press("Tab")
            try:
                wait_for("the focus to move", lambda: focus_now() != before, 10)
            except Failure:
                pass
            now = focus_now()
            # Every stop is named (a view's viewport reports the focus beside its view).
            expect(any(name.split(" (")[0] for name in now),
                   "a focus stop without a name: %s" % now)
            seen.append(now)
            try:
                if match():
                    return
            except Exception:
                pass
        raise Failure("%s not reached by Tab; the focus went %s" % (what, seen))

    tab_to("the log tabs", lambda: any(focused(t) for t in page_tabs))
    keys.press("Right")
    wait_for("the second tab selected by Right",
             lambda: has(page_tabs[1], pyatspi.STATE_SELECTED)
             and not has(page_tabs[0], pyatspi.STATE_SELECTED))
    keys.press("ctrl+Tab")
    wait_for("the first tab selected by Ctrl+Tab",
             lambda: has(page_tabs[0], pyatspi.STATE_SELECTED))

    # To the port list: the navigation tree, its root opened, its second entry.
    tree = first("the navigation tree", lambda n: n.name == "设备视图"
                 and n.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE))
    tab_to("the navigation tree", lambda: focused(tree))
    keys.press("Home", "Right", "Down", "Down")
    wait_for("the port list", lambda: find_all(application(), lambda n: n.name == "虚拟串口映射"
                                               and n.getRole() == pyatspi.ROLE_TABLE))
    table = first("the port list", lambda n: n.name == "虚拟串口映射"
                  and n.getRole() == pyatspi.ROLE_TABLE)
    tab_to("the port list", lambda: focused(table))

    def port_cell():
        grid = table.queryTable()
        for column in range(grid.nColumns):
            cell = grid.getAccessibleAt(0, column)
            if cell is not None and cell.name == "COM5":
                return cell
        return None

    def select_row():
        """The only row, selected by keys: Down takes the first row when no cell is current,
        Space the current one."""
        for key in ("Down", "space"):
            keys.press(key)
            try:
                wait_for("the row of COM5 selected",
                         lambda: has(port_cell(), pyatspi.STATE_SELECTED), 10)
                return
            except Failure:
                pass
        raise Failure("the row of COM5 cannot be selected by keys")

    wait_for("the row of COM5", port_cell)
    select_row()

    # Start the port's bridge from the row's own menu, by the Menu key.
    # (A popup menu is no child of the application over AT-SPI: a reader follows it by its
    # focus events. The keys reach it in order.)
    keys.press("Menu")
    keys.press("Down", "Return")
    # The link health, as the row's description: the retries against a port nobody serves.
    wait_for("the link health in the row's description",
             lambda: "连接失败" in (port_cell().description or "")
             and "最近错误" in (port_cell().description or ""))
    description = port_cell().description
    for line in ("连接状态：", "对端：127.0.0.1:", "发往设备：", "来自设备：", "首次连接后又连通"):
        expect(line in description, "the description lacks %s: %s" % (line, description))

    # The list was filled anew when the bridge started: the row is selected again.
    wait_for("the list focused again", lambda: focused(table))
    if not has(port_cell(), pyatspi.STATE_SELECTED):
        select_row()

    # The same in the details box, by Alt+Return, and closed by Return.
    keys.press("alt+Return")
    box = first("the link details box", lambda n: n.name == "COM5 的连接"
                and n.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT, pyatspi.ROLE_FRAME))
    texts = [n.name for n in find_all(box, lambda n: n.getRole() == pyatspi.ROLE_LABEL)]
    expect(any("连接状态：" in t and "最近错误" in t for t in texts),
           "the details box says: %s" % texts)
    keys.press("Return")
    wait_for("the details box closed", lambda: not find_all(
        application(), lambda n: n.name == "COM5 的连接"))
    # Without a window manager nobody hands the input focus back to the window.
    if not has(frame, pyatspi.STATE_ACTIVE):
        focus_window()

    # Stop the bridge the same way (the menu's first entry is greyed for a started port).
    if not focused(table):
        tab_to("the port list", lambda: focused(table))
    if not has(port_cell(), pyatspi.STATE_SELECTED):
        select_row()
    keys.press("Menu", "Down", "Return")
    wait_for("the bridge stopped", lambda: "未开启" in (port_cell().description or ""))


def expect(condition, message):
    if not condition:
        raise Failure(message)


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("atspi walk: FAILED: %s" % failure, file=sys.stderr)
        sys.exit(1)
