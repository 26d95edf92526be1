#!/usr/bin/env python3
"""Runs every ```sh block of the top README as a user would paste it, from the top folder.

A block passes when it ends with status 0, or when it is still running after a few seconds (the
window programs, offscreen, and the servers); it fails when it ends with any other status. A block
that starts a window program must also have shown a main window by then, and no block may have
shown an error box: the programs log the windows they show (EKLO_SHOWN_WINDOWS_LOG, one file per
block), since offscreen nothing can be seen. The block that names scripts/test.sh (the test
command itself) is not run. The run-*.sh scripts are started with EKLO_SKIP_BUILD=1: the tests run
on a tree that is already built. State folders go to a private temporary home.

    readme_commands_test.py ROOT BUILD_DIR
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time


# The programs of the README that open windows (directly or through their run-*.sh script).
WINDOW_PROGRAMS = re.compile(r"run-(reader|book-editor|study)\.sh|eklo_(problem_editor|games_db|pdf_viewer)\b")
# How long a window program may take to show its main window.
WINDOW_SECONDS = 120


def shown_windows(window_log):
    if not os.path.exists(window_log):
        return []
    with open(window_log, encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def main_window_shown(window_log):
    return any(line.startswith("window ") for line in shown_windows(window_log))


def blocks(readme):
    return re.findall(r"^```sh\n(.*?)^```", readme, re.S | re.M)


def window_faults(block, shown):
    """What the logged windows of a block say is wrong, or an empty list."""
    faults = ["an error box was shown: " + line[len("error box "):] for line in shown
              if line.startswith("error box ")]
    if WINDOW_PROGRAMS.search(block) and not any(line.startswith("window ") for line in shown):
        faults.append("no main window was shown (shown: %s)" % ("; ".join(shown) or "nothing"))
    return faults


def run_block(block, root, home, alive_seconds, window_log):
    env = dict(os.environ)
    env.update({
        "QT_QPA_PLATFORM": "offscreen",
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "EKLO_READER_STATE_DIR": os.path.join(home, "reader-state"),
        "EKLO_SKIP_BUILD": "1",
        "EKLO_SHOWN_WINDOWS_LOG": window_log,
    })
    script = "set -euo pipefail\n" + block
    with tempfile.TemporaryFile() as out:
        proc = subprocess.Popen(["bash", "-c", script], cwd=root, env=env, stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        # A window program runs at least alive_seconds and until its main window is shown, however
        # slowly a loaded machine starts it (two minutes at most).
        start = time.monotonic()
        expect_window = WINDOW_PROGRAMS.search(block) is not None
        while proc.poll() is None:
            elapsed = time.monotonic() - start
            if elapsed >= WINDOW_SECONDS or (elapsed >= alive_seconds and
                                             (not expect_window or main_window_shown(window_log))):
                break
            time.sleep(0.1)
        status = proc.poll()
        if status is None:
            # Still running: a window program or a server. TERM first, so that a block's traps
            # (a throwaway database cluster) clean up.
            os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        out.seek(0)
        return status, out.read().decode("utf-8", "replace"), shown_windows(window_log)


def main():
    root, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if build != os.path.join(root, "build"):
        print("the README's commands name build/; skipped for the build folder " + build)
        return 0
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        found = blocks(f.read())
    failures = []
    ran = 0
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as logs:
        for block in found:
            if "scripts/test.sh" in block:
                continue
            ran += 1
            alive = 20 if "pg-cluster.sh" in block else 6
            window_log = os.path.join(logs, "block-%d.log" % ran)
            status, output, shown = run_block(block, root, home, alive, window_log)
            state = "still running" if status is None else "status %d" % status
            print("--- %s\n%s" % (state, block.strip()))
            faults = window_faults(block, shown)
            if status not in (None, 0):
                faults.insert(0, "status %d" % status)
            if faults:
                failures.append((block.strip(), faults, output[-3000:]))
    if ran == 0:
        failures.append(("(no ```sh block found)", ["nothing run"], ""))
    for block, faults, output in failures:
        print("FAILED (%s):\n%s\n%s" % ("; ".join(faults), block, output))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
