#!/usr/bin/python3 -B
"""Runs pyserial's own test modules on our ports and on a plain pty, and compares.

Each module runs against COM5 bridged to a TCP echo by com2tcp on the direct path, with
--no-direct and with --telnet, and against the pty of `socat PTY,raw,echo=0 TCP:...` on
the same echo. Every test must end the same way on our ports as on socat's pty (a test
that fails there fails for reasons of any pty: modem lines, RS-485, baud timing). The
modules are read where they lie and nothing is written beside them.

Usage: pyserial_modules.py --bin BUILD/bin --peers PYSERIAL_DIR [--table]
Exit status 0 when every outcome matches, 1 when one differs, 77 (skipped) when the
modules or socat are not there.
"""

import argparse
import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

SKIPPED = 77
# The modules that take a port as their argument and need no more than a loopback.
MODULES = [
    "test.py", "test_advanced.py", "test_cancel.py", "test_close.py", "test_context.py",
    "test_exclusive.py", "test_high_load.py", "test_iolib.py", "test_readline.py",
    "test_rs485.py", "test_settings_dict.py", "test_threaded.py", "test_util.py",
]
# Not run: test_asyncio sets RTS in its protocol's connection_made, which fails on any pty
# (no modem lines), and then waits forever for a loop that nothing stops, on socat's pty
# as on ours. The others need no port (test_url, test_timeout_class), make their own pty
# (test_pty) or a server (test_rfc2217).
# Generous: a module's slowest test waits seconds by design, and the machine may be busy.
MODULE_TIMEOUT_S = 600
START_TIMEOUT_S = 60
# A test of the peer's that times itself may differ once under load: it is run again
# on both ports and counts as the same when any of these runs agree.
RERUNS = 3

# Runs one module's tests (all, or the named ones) with PORT set, and prints one JSON
# line of {test id: outcome}. Outcomes: ok, fail, error, skip.
RUNNER = r"""
import importlib.util, json, sys, unittest
path, port, names = sys.argv[1], sys.argv[2], sys.argv[3:]
sys.path.insert(0, path.rsplit('/', 1)[0])
spec = importlib.util.spec_from_file_location('peer_module', path)
module = importlib.util.module_from_spec(spec)
spec.loader.exec_module(module)
module.PORT = port
suite = unittest.defaultTestLoader.loadTestsFromModule(module)
outcomes = {}
class Result(unittest.TestResult):
    def addSuccess(self, test): outcomes[test.id()] = 'ok'
    def addFailure(self, test, err): outcomes[test.id()] = 'fail'; super().addFailure(test, err)
    def addError(self, test, err): outcomes[test.id()] = 'error'; super().addError(test, err)
    def addSkip(self, test, reason): outcomes[test.id()] = 'skip'
    def addExpectedFailure(self, test, err): outcomes[test.id()] = 'ok'
    def addUnexpectedSuccess(self, test): outcomes[test.id()] = 'fail'
def tests(s):
    for t in s:
        if isinstance(t, unittest.TestSuite):
            yield from tests(t)
        else:
            yield t
chosen = unittest.TestSuite(t for t in tests(suite) if not names or t.id() in names)
result = Result()
chosen.run(result)
for test, text in result.failures + result.errors:
    sys.stderr.write('%s\n%s\n' % (test.id(), text.strip().splitlines()[-1]))
print(json.dumps(outcomes))
"""


def end_with_parent():
    """In a helper before exec: it gets SIGTERM when this script ends, even by SIGKILL."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def wait_for_line(process, needle, timeout_s):
    """Reads the process's stdout until a line holds needle (in a thread: no hang)."""
    found = threading.Event()

    def scan():
        for line in process.stdout:
            if needle in line:
                found.set()
                break
        for _ in process.stdout:  # keep the pipe drained
            pass

    threading.Thread(target=scan, daemon=True).start()
    return found.wait(timeout_s)


class Echo:
    """A TCP echo on 127.0.0.1, one thread per connection."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.echo, args=(connection,), daemon=True).start()

    @staticmethod
    def echo(connection):
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with connection:
            while True:
                try:
                    data = connection.recv(65536)
                except OSError:
                    return
                if not data:
                    return
                connection.sendall(data)


class Ports:
    """A pair daemon of our own with three bridged pairs, and socat's pty."""

    def __init__(self, bin_dir, root):
        self.root = root
        self.processes = []
        vcom = os.path.join(root, "v")
        state = os.path.join(root, "s")
        home = os.path.join(root, "home")
        for folder in (vcom, state, home):
            os.makedirs(folder, mode=0o700)
        self.env = dict(os.environ, VCOM_DIR=vcom, VSPD_STATE_DIR=state, HOME=home,
                        XDG_RUNTIME_DIR=home, XDG_STATE_HOME=home, XDG_CONFIG_HOME=home,
                        XDG_DATA_HOME=home, XDG_CACHE_HOME=home, PYTHONDONTWRITEBYTECODE="1")
        self.env.pop("NOTIFY_SOCKET", None)
        self.echo = Echo()
        daemon = self.start([os.path.join(bin_dir, "vspbusd")])
        if not wait_for_line(daemon, "vspbusd: ready", START_TIMEOUT_S):
            raise RuntimeError("vspbusd did not start")
        self.ports = {}
        for number, (label, options) in enumerate(
                [("direct", []), ("no-direct", ["--no-direct"]), ("telnet", ["--telnet"])], 5):
            com, con = "COM%d" % number, "CON%d" % number
            self.control(vcom, "create %s %s" % (com, con))
            bridge = self.start([os.path.join(bin_dir, "com2tcp")] + options +
                                [os.path.join(vcom, con), "127.0.0.1", str(self.echo.port)])
            if not wait_for_line(bridge, "connected peer=", START_TIMEOUT_S):
                raise RuntimeError("com2tcp %s did not connect" % label)
            self.ports["COM%d %s" % (number, label)] = os.path.join(vcom, com)
        link = os.path.join(root, "socat-pty")
        self.start(["socat", "PTY,link=%s,raw,echo=0" % link,
                    "TCP:127.0.0.1:%d" % self.echo.port])
        deadline = time.monotonic() + START_TIMEOUT_S
        while not os.path.exists(link):
            if time.monotonic() > deadline:
                raise RuntimeError("socat made no pty")
            time.sleep(0.01)  # polls for the link socat makes
        self.reference = link

    def start(self, argv):
        process = subprocess.Popen(argv, env=self.env, stdout=subprocess.PIPE, text=True,
                                   cwd=self.root, preexec_fn=end_with_parent)
        self.processes.append(process)
        return process

    @staticmethod
    def control(vcom, request):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.connect(os.path.join(vcom, ".vspbusd", "control.sock"))
            s.sendall((request + "\n").encode())
            answer = s.makefile().readline()
        if not answer.startswith("ok"):
            raise RuntimeError("%s: %s" % (request, answer.strip()))

    def close(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def run_module(python, module_path, port, cwd, env, names=()):
    """{test id: outcome} of one module on one port; 'error' for all when it broke."""
    try:
        done = subprocess.run([python, "-B", "-c", RUNNER, module_path, port] + list(names),
                              capture_output=True, text=True, cwd=cwd, env=env,
                              timeout=MODULE_TIMEOUT_S)
        lines = done.stdout.strip().splitlines()
        return json.loads(lines[-1]) if lines else {}, done.stderr
    except (subprocess.TimeoutExpired, ValueError) as failure:
        return {}, str(failure)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--peers", required=True)
    parser.add_argument("--table", action="store_true", help="print every test's outcomes")
    args = parser.parse_args()
    test_dir = os.path.join(args.peers, "test")
    python = "/usr/bin/python3"
    if not os.path.isfile(os.path.join(test_dir, "test.py")):
        print("skipped: pyserial's test modules are not at %s" % test_dir)
        return SKIPPED
    if not shutil.which("socat") or not os.access(python, os.X_OK):
        print("skipped: socat or %s is missing" % python)
        return SKIPPED
    os.environ["PELRIN_DISCOVERY_ADDRS"] = "127.255.255.255"
    # A stop by ctest's timeout still stops the helpers and removes the folder.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    root = tempfile.mkdtemp(prefix="pyserial-")
    ports = None
    try:
        ports = Ports(os.path.abspath(args.bin), root)
        targets = {"socat pty": ports.reference, **ports.ports}
        jobs = {}
        with ThreadPoolExecutor(max_workers=len(targets)) as pool:
            for module in MODULES:
                for label, port in targets.items():
                    jobs[(module, label)] = pool.submit(
                        run_module, python, os.path.join(test_dir, module), port, root,
                        ports.env)
        results = {key: job.result() for key, job in jobs.items()}
        differing = 0
        rows = []
        for module in MODULES:
            reference, reference_log = results[(module, "socat pty")]
            if not reference:
                print("%s did not run on socat's pty:\n%s" % (module, reference_log))
                differing += 1
                continue
            for test in sorted(reference):
                row = [results[(module, label)][0].get(test, "missing") for label in targets]
                for index, label in enumerate(targets):
                    if row[index] == row[0]:
                        continue
                    # Once more on both, for the peer's self-timed tests under load.
                    for _ in range(RERUNS):
                        again = [run_module(python, os.path.join(test_dir, module),
                                            targets[name], root, ports.env, [test])[0]
                                 .get(test, "missing") for name in ("socat pty", label)]
                        if again[0] == again[1]:
                            row[index] = row[0] = again[0]
                            break
                    else:
                        differing += 1
                        print("DIFFERS %s: socat pty %s, %s %s\n%s" % (
                            test, row[0], label, row[index], results[(module, label)][1]))
                rows.append((module[:-3] + test.replace("peer_module", ""), row))
        if args.table or differing:
            print("| test | " + " | ".join(targets) + " |")
            print("|---" * (len(targets) + 1) + "|")
            for test, row in rows:
                print("| %s | %s |" % (test, " | ".join(row)))
        failing = sorted(test for test, row in rows if row[0] != "ok")
        print("%d tests, %d differ; failing or skipped on every port: %s" % (
            len(rows), differing, ", ".join(failing) or "none"))
        return 1 if differing else 0
    finally:
        if ports:
            ports.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
