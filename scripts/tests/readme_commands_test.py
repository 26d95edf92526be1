#!/usr/bin/env python3
"""Runs every ```sh block of the top README as a user would paste it, from the top folder.

A block passes when it ends with status 0, or when it is still running after a few seconds (the
window programs, offscreen, and the servers); it fails when it ends with any other status. The
block that names scripts/test.sh (the test command itself) is not run. The run-*.sh scripts are
started with EKLO_SKIP_BUILD=1: the tests run on a tree that is already built. State folders go to
a private temporary home.

    readme_commands_test.py ROOT BUILD_DIR
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time


def blocks(readme):
    return re.findall(r"^```sh\n(.*?)^```", readme, re.S | re.M)


def run_block(block, root, home, alive_seconds):
    env = dict(os.environ)
    env.update({
        "QT_QPA_PLATFORM": "offscreen",
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "EKLO_READER_STATE_DIR": os.path.join(home, "reader-state"),
        "EKLO_SKIP_BUILD": "1",
    })
    script = "set -euo pipefail\n" + block
    with tempfile.TemporaryFile() as out:
        proc = subprocess.Popen(["bash", "-c", script], cwd=root, env=env, stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + alive_seconds
        while time.monotonic() < deadline and proc.poll() is None:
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
        return status, out.read().decode("utf-8", "replace")


def main():
    root, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if build != os.path.join(root, "build"):
        print("the README's commands name build/; skipped for the build folder " + build)
        return 0
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        found = blocks(f.read())
    failures = []
    ran = 0
    with tempfile.TemporaryDirectory() as home:
        for block in found:
            if "scripts/test.sh" in block:
                continue
            ran += 1
            alive = 20 if "pg-cluster.sh" in block else 6
            status, output = run_block(block, root, home, alive)
            shown = "still running" if status is None else "status %d" % status
            print("--- %s\n%s" % (shown, block.strip()))
            if status not in (None, 0):
                failures.append((block.strip(), status, output[-3000:]))
    if ran == 0:
        failures.append(("(no ```sh block found)", -1, ""))
    for block, status, output in failures:
        print("FAILED (status %d):\n%s\n%s" % (status, block, output))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
