#!/usr/bin/env python3
"""private_suites.py on small trees of test sources: which child-only
suites it finds that no test starts."""
import contextlib
import io
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import private_suites  # noqa: E402

PARENT = 'TEST(parent, starts) {{ EXPECT_TRUE(run_on_private_x({filter})); }}\n'
CHILD = 'TEST_F({suite}, works) {{}}\n'


class UnstartedSuites(unittest.TestCase):
    def found(self, files):
        """The suites the tool names for a tree of {path: text}, and its status."""
        with tempfile.TemporaryDirectory() as tests:
            for path, text in files.items():
                os.makedirs(os.path.join(tests, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(tests, path), 'w') as f:
                    f.write(text)
            # The tool's own main, in this process: a Python start per case
            # costs seconds on a busy machine.
            printed, status = io.StringIO(), 0
            sys.argv = [private_suites.__file__, tests]
            with contextlib.redirect_stdout(printed):
                try:
                    private_suites.main()
                except SystemExit as e:
                    status = e.code
        named = set(re.findall(r'the child-only suite (\w+), so', printed.getvalue()))
        return named, status

    def test_each_suite_needs_a_filter_of_its_own_program_that_matches_it(self):
        child = CHILD.format(suite='a_private')
        cases = [
            ('named', {'client/a_test.cpp': child + PARENT.format(filter='"a_private.*"')}, set()),
            ('a wildcard', {'display/a_test.cpp': child + PARENT.format(filter='"*_private.*"')},
             set()),
            ('named by no filter', {'client/a_test.cpp': child}, {'a_private'}),
            ('named only in a comment',
             {'client/a_test.cpp': child + '// run_on_private_x("a_private.*")\n'}, {'a_private'}),
            ('left out by the filter',
             {'display/a_test.cpp': child + PARENT.format(filter='"*_private.*-a_private.*"')},
             {'a_private'}),
            ('named by another program only',
             {'client/a_test.cpp': child, 'display/b_test.cpp': PARENT.format(filter='"a_private.*"')},
             {'a_private'}),
            ('the real client\'s tests are a program of their own',
             {'client/a_program_test.cpp': child,
              'client/b_test.cpp': PARENT.format(filter='"a_private.*"')}, {'a_private'}),
            ('a filter in two literals, as a command line',
             {'runtime/a_test.cpp': child + 'const char *f = "--gtest_filter=a_pri" "vate.works";\n'},
             set()),
            ('a quote inside a literal before another',
             {'client/a_test.cpp': child + 'const char *f = "\\"" "x", *g = "a_private.*";\n'},
             set()),
            ('a filter in a shared helper',
             {'client/a_test.cpp': child, 'support/helper.h': 'const char *f = "a_private.*";\n'},
             set()),
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                named, status = self.found(files)
                self.assertEqual(named, expected)
                self.assertEqual(status, 1 if expected else 0)


if __name__ == '__main__':
    unittest.main()
