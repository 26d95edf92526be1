#!/usr/bin/env python3
"""lint.sh on files named to it: C++ files are checked and formatted, any other file is left alone."""
import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'lint.sh')
CMAKE = 'cmake_minimum_required(VERSION 3.25)\nadd_library(x STATIC a.cpp)\n'
README = '# Title\n\n- one\n- two\n'
UNFORMATTED = 'int  f( ){return 1;}\n'


@unittest.skipUnless(shutil.which('clang-format'), 'clang-format is not installed')
class LintNamedFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.files = {}
        for name, text in (('CMakeLists.txt', CMAKE), ('README.md', README), ('a.cpp', UNFORMATTED)):
            path = os.path.join(self.dir, name)
            with open(path, 'w') as f:
                f.write(text)
            self.files[name] = path

    def run_lint(self, *args):
        return subprocess.run(['bash', SCRIPT, *args], capture_output=True, text=True)

    def read(self, name):
        with open(self.files[name]) as f:
            return f.read()

    def test_fix_formats_cpp_and_leaves_other_files(self):
        result = self.run_lint('--fix', *self.files.values())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read('CMakeLists.txt'), CMAKE)
        self.assertEqual(self.read('README.md'), README)
        self.assertNotEqual(self.read('a.cpp'), UNFORMATTED)
        self.assertIn('CMakeLists.txt is not a C++ file', result.stderr)

    def test_check_names_only_the_cpp_file(self):
        result = self.run_lint('--check', *self.files.values())
        self.assertEqual(result.returncode, 1)
        self.assertIn(self.files['a.cpp'], result.stdout)
        self.assertNotIn('CMakeLists.txt\n', result.stdout)


if __name__ == '__main__':
    unittest.main()
