#!/usr/bin/env python3
"""A fixture's SetUp that calls its base fixture's SetUp goes on only when the base set up cleanly.

GoogleTest skips a test's body after a fatal failure in SetUp, but a derived SetUp that calls the
base's and carries on would build on a half-made base (a database that could not be made): the call
must be wrapped in ASSERT_NO_FATAL_FAILURE.
"""
import os
import re
import subprocess
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
BARE_BASE_SETUP = re.compile(r'^\s*(?:[A-Za-z_]\w*::)+SetUp\(\);', re.M)


class FixtureSetUp(unittest.TestCase):
    def test_base_set_up_calls_stop_on_a_fatal_failure(self):
        files = subprocess.run(['git', 'ls-files', '*.cpp', '*.h'], cwd=ROOT, capture_output=True, text=True,
                               check=True).stdout.split()
        bare = []
        for name in files:
            if 'test' not in name:
                continue
            with open(os.path.join(ROOT, name), encoding='utf-8', errors='replace') as f:
                text = f.read()
            for m in BARE_BASE_SETUP.finditer(text):
                bare.append('%s:%d' % (name, text.count('\n', 0, m.start()) + 1))
        self.assertEqual(bare, [], 'wrap these in ASSERT_NO_FATAL_FAILURE(...)')


if __name__ == '__main__':
    unittest.main()
