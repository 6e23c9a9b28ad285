"""Runs the real shell under a private Xvfb and D-Bus session, reads its console
lines as they come, and can kill it. Shared by the fault and soak runners."""
import os
import random
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Display:
    """A private Xvfb; -displayfd picks a free display, so runs may overlap."""

    def __init__(self):
        self.log = tempfile.NamedTemporaryFile(prefix="xvfb-", suffix=".log")
        self._start()

    def _start(self):
        # A random display number far above the ones -displayfd hands out:
        # -displayfd can answer a number whose socket belongs to a server that
        # is shutting down when many start and stop at once, and then no client
        # can connect.
        for _ in range(20):
            number = str(random.randrange(10000, 60000))
            self.xvfb = subprocess.Popen(
                ["Xvfb", ":" + number, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                stdout=self.log, stderr=self.log)
            deadline = time.time() + 4
            while time.time() < deadline and self.xvfb.poll() is None:
                if self._listening(number):
                    break
                time.sleep(0.02)
            if self.xvfb.poll() is None and self._listening(number):
                break
            self.xvfb.kill()
            self.xvfb.wait()
        else:
            raise RuntimeError("Xvfb did not start: " + open(self.log.name).read())
        self.env = dict(os.environ, DISPLAY=":" + number, GDK_BACKEND="x11", GTK_A11Y="none",
                        NO_AT_BRIDGE="1", LIBGL_ALWAYS_SOFTWARE="1")
        self.env.pop("WAYLAND_DISPLAY", None)

    def _listening(self, number):
        """Ours once its lock names our server and its socket is there."""
        try:
            with open(f"/tmp/.X{number}-lock") as lock:
                owner = lock.read().strip()
        except OSError:
            return False
        return owner == str(self.xvfb.pid) and os.path.exists("/tmp/.X11-unix/X" + number)

    def restart(self):
        self.close()
        self._start()

    def close(self):
        self.xvfb.terminate()
        self.xvfb.wait(10)


class Shell:
    """One run of the shell in its own process group (so that it and what it
    started can be ended together, by that group's id)."""

    def __init__(self, display, binary, data_dir, root, extra_env=None):
        env = dict(display.env, **(extra_env or {}))
        self.process = subprocess.Popen(
            ["dbus-run-session", "--", binary, "--windowed", "--port", "0", "--data-dir", data_dir, root],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            errors="replace", start_new_session=True)
        self.lines = queue.Queue()
        self.output = []
        self.errors = []
        threading.Thread(target=self._read, args=(self.process.stdout, self.output, True),
                         daemon=True).start()
        threading.Thread(target=self._read, args=(self.process.stderr, self.errors, False),
                         daemon=True).start()

    def refused_display(self):
        """True when the shell exited at once, finding no display to use."""
        try:
            self.process.wait(0.5)
        except subprocess.TimeoutExpired:
            return False
        time.sleep(0.2)
        return any("no display" in line for line in self.errors)

    def _read(self, stream, keep, queued):
        for line in stream:
            line = line.rstrip("\n")
            keep.append(line)
            if queued:
                self.lines.put(line)

    def shell_pid(self):
        """The shell itself: the child of dbus-run-session that runs the binary."""
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                children = open(f"/proc/{self.process.pid}/task/{self.process.pid}/children").read().split()
            except OSError:
                children = []
            for child in children:
                try:
                    if "dbus-daemon" not in open(f"/proc/{child}/cmdline").read():
                        return int(child)
                except OSError:
                    pass
            time.sleep(0.05)
        raise RuntimeError("the shell's process was not found")

    def wait_for(self, prefix, seconds):
        """The first console line starting with `prefix`, or None after `seconds`."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                line = self.lines.get(timeout=min(0.5, max(0.01, deadline - time.time())))
            except queue.Empty:
                if self.process.poll() is not None and self.lines.empty():
                    time.sleep(0.2)  # the reader threads may still hold the last lines
                    if self.lines.empty():
                        return None
                continue
            if line.startswith(prefix):
                return line
        return None

    def diagnostics(self):
        """The last of what the shell said, for a run that went wrong."""
        noise = ("dbus-daemon", "portal", "pw.conf", "RealtimeKit", "PipeWire")
        errors = [l for l in self.errors if l.strip() and not any(n in l for n in noise)]
        return "\n".join(["  stdout: " + l for l in self.output[-15:]] +
                         ["  stderr: " + l for l in errors[-25:]])

    def kill(self):
        """SIGKILL to the shell, then to whatever of the group is left."""
        os.kill(self.shell_pid(), signal.SIGKILL)
        time.sleep(0.5)
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait(30)

    def finish(self, seconds):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(30)
            return None


def start_shell(display, *args, **kwargs):
    """A Shell; when a fresh Xvfb refuses it (seen now and then with many
    servers starting at once), once more on a restarted one."""
    for attempt in range(3):
        shell = Shell(display, *args, **kwargs)
        deadline = time.time() + 5
        while time.time() < deadline and not shell.output and shell.process.poll() is None:
            time.sleep(0.05)
        if not shell.refused_display():
            return shell
        print(f"shellrun: the display was refused ({open(display.log.name).read()[-300:]!r}); "
              "retrying on a new one", flush=True)
        display.restart()
    return shell


def rss_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


class SlowServer:
    """HTTP on 127.0.0.1: /slow.bin announces `size` bytes, sends the first MiB
    at once, then 64 KiB every 0.1 s, for at most `seconds`; /file.bin sends
    `size` bytes at once."""

    def __init__(self, size=64 << 20, seconds=60):
        outer = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Length", str(size))
                self.end_headers()
                sent, piece = 0, b"s" * 65536
                deadline = time.time() + seconds
                try:
                    while sent < size and not outer.stopping and time.time() < deadline:
                        n = min(len(piece), size - sent)
                        self.wfile.write(piece[:n])
                        sent += n
                        if self.path.startswith("/slow") and sent >= 1 << 20:
                            time.sleep(0.1)
                except (BrokenPipeError, ConnectionResetError):
                    pass

        self.stopping = False
        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}"

    def close(self):
        self.stopping = True
        self.httpd.shutdown()
        self.httpd.server_close()


def fresh_container(path):
    shutil.rmtree(path, ignore_errors=True)
    for sub in ("Documents", "Library/Caches", "tmp"):
        os.makedirs(os.path.join(path, sub))


def copy_root(source, target, harness, settings):
    """The web root with the harness beside it and a settings.js the page reads."""
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(source, target)
    shutil.copy(harness, os.path.join(target, "harness.js"))
    with open(os.path.join(target, "settings.js"), "w") as out:
        for key, value in settings.items():
            out.write(f"window.{key} = {value!r};\n")
