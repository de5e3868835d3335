#!/usr/bin/env python3
"""Starts `chromium` as the calling user with the given flags, speaks the DevTools protocol
with it over --remote-debugging-pipe, and follows the extension's badge while the program is
not running, running, and stopped again.

Usage: extension-badge.py <extension's manifest> <program command> <log folder> [chromium flag...]

Prints one line per step; exits 1 with the reason when a step is not seen in time.
"""
import base64
import fcntl
import hashlib
import json
import os
import select
import signal
import subprocess
import sys
import time

# What the badge shows for each state of the program, as the user sees it.
BADGES = {
    "notRunning": {"text": "off", "color": [0x75, 0x75, 0x75, 255]},
    "reachable": {"text": "on", "color": [0x2E, 0x7D, 0x32, 255]},
}
# The state reaches the badge on the extension's next ping of the host (every 15 s).
STEP_SECONDS = 40
ANSWER_SECONDS = 20


class Fail(Exception):
    pass


class Pipe:
    """The browser's end of the DevTools pipe: NUL-ended JSON messages both ways."""

    def __init__(self, to_browser, from_browser, browser):
        self.to_browser = to_browser
        self.from_browser = from_browser
        self.browser = browser
        self.pending = b""
        self.last_id = 0

    def call(self, method, params=None, session=None):
        self.last_id += 1
        message = {"id": self.last_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.next_message()
            if reply.get("id") == self.last_id:
                if "error" in reply:
                    raise Fail(f"{method}: {reply['error']}")
                return reply["result"]

    def next_message(self):
        deadline = time.monotonic() + ANSWER_SECONDS
        while b"\0" not in self.pending:
            if not select.select([self.from_browser], [], [], max(0, deadline - time.monotonic()))[0]:
                raise Fail(f"the browser did not answer within {ANSWER_SECONDS} s")
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise Fail(f"the browser closed its DevTools pipe (exit status {self.browser.poll()})")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)


def start_browser(flags, log):
    # The pipe's ends go to the browser as descriptors 3 (its input) and 4 (its output).
    # Their copies sit above 4 first, so that neither is overwritten while moving the other.
    browser_in, to_browser = os.pipe()
    from_browser, browser_out = os.pipe()
    high_in, high_out = (fcntl.fcntl(fd, fcntl.F_DUPFD, 5) for fd in (browser_in, browser_out))
    for fd in (browser_in, browser_out):
        os.close(fd)

    def hand_over():
        os.dup2(high_in, 3)
        os.dup2(high_out, 4)

    browser = subprocess.Popen(["chromium", *flags, "--remote-debugging-pipe", "about:blank"],
                               stdout=log, stderr=subprocess.STDOUT, preexec_fn=hand_over, pass_fds=(3, 4))
    os.close(high_in)
    os.close(high_out)
    return browser, Pipe(to_browser, from_browser, browser)


def command_line(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return [a.decode() for a in f.read().split(b"\0") if a]


def find_worker(pipe, prefix):
    deadline = time.monotonic() + STEP_SECONDS
    while time.monotonic() < deadline:
        for target in pipe.call("Target.getTargets")["targetInfos"]:
            if target["type"] == "service_worker" and target["url"].startswith(prefix):
                return target
        time.sleep(0.2)
    raise Fail(f"no service worker under {prefix}")


def badge_state(pipe, session):
    # Null until the worker's script has loaded: an attached worker may still be starting.
    script = """(async () => typeof chrome === 'undefined' || !chrome.action ? null : {
        text: await chrome.action.getBadgeText({}),
        color: await chrome.action.getBadgeBackgroundColor({}),
        state: (await chrome.storage.session.get('state')).state ?? null,
    })()"""
    result = pipe.call("Runtime.evaluate", {"expression": script, "awaitPromise": True, "returnByValue": True},
                       session)
    if "exceptionDetails" in result:
        raise Fail(f"the service worker threw: {result['exceptionDetails']}")
    return result["result"]["value"]


def await_state(pipe, session, state):
    """Waits until the host has answered with `state` and the badge shows it."""
    want = BADGES[state]
    deadline = time.monotonic() + STEP_SECONDS
    seen = None
    while time.monotonic() < deadline:
        seen = badge_state(pipe, session)
        if seen == {**want, "state": state}:
            return seen
        time.sleep(0.5)
    raise Fail(f"badge for {state}: wanted {want}, last seen {seen}")


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def extension_id(manifest):
    """Chromium's id of an extension with a key: the key's SHA-256, its first 32 hex digits as a-p."""
    with open(manifest) as f:
        key = base64.b64decode(json.load(f)["key"])
    return "".join(chr(ord("a") + int(d, 16)) for d in hashlib.sha256(key).hexdigest()[:32])


def main():
    # The manifest in the folder the start script is to load, as it names that folder.
    manifest, program, logs, *flags = sys.argv[1:]
    # Stopped from outside, the browser and the program are stopped too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    with open(os.path.join(logs, "chromium.log"), "wb") as log, \
            open(os.path.join(logs, "program.log"), "wb") as program_log:
        browser, pipe = start_browser(flags, log)
        running = None
        try:
            worker = find_worker(pipe, f"chrome-extension://{extension_id(manifest)}/")
            print("extension service worker:", worker["url"], flush=True)
            # The start script execs the browser: the process is the browser itself by now.
            line = command_line(browser.pid)
            print("browser command line:", " ".join(line), flush=True)
            loaded = [a.split("=", 1)[1] for a in line if a.startswith("--load-extension=")]
            folders = [f.strip() for f in loaded[-1].split(",")] if loaded else []
            if os.path.dirname(manifest) not in folders:
                raise Fail(f"the start script did not load the package's extension folder: {loaded}")
            session = pipe.call("Target.attachToTarget", {"targetId": worker["targetId"], "flatten": True})["sessionId"]

            print("program not running:", await_state(pipe, session, "notRunning"), flush=True)
            running = subprocess.Popen([program], stdout=program_log, stderr=subprocess.STDOUT)
            print("program running:", await_state(pipe, session, "reachable"), flush=True)
            stop(running)
            print("program stopped:", await_state(pipe, session, "notRunning"), flush=True)
        except Fail as e:
            print("FAIL:", e, flush=True)
            return 1
        finally:
            if running:
                stop(running)
            stop(browser)
    return 0


if __name__ == "__main__":
    sys.exit(main())
