#!/usr/bin/env python3
"""tests_not_run.py on small results files, as ctest's --output-junit
writes them: which tests it lists as not run, with what reason."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tests_not_run  # noqa: E402

SUITE = '''<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)"
\ttests="{count}"
\tfailures="0"
\tdisabled="0"
\tskipped="0"
\thostname=""
\ttime="0"
\ttimestamp="2026-12-17T19:07:59"
\t>
{cases}</testsuite>'''
RAN = '''\t<testcase name="Ran.passes" classname="Ran.passes" time="0.002" status="run">
\t\t<system-out>[       OK ] Ran.passes (0 ms)
</system-out>
\t</testcase>
'''
FAILED = '''\t<testcase name="Ran.fails" classname="Ran.fails" time="0.002" status="fail">
\t\t<failure message=""/>
\t\t<system-out>[  FAILED  ] Ran.fails (0 ms)
</system-out>
\t</testcase>
'''
# A GoogleTest skip, as gtest_discover_tests has ctest see it.
SKIPPED = '''\t<testcase name="Display.needs_one" classname="Display.needs_one" time="0.002" status="notrun">
\t\t<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
\t\t<system-out>[ RUN      ] Display.needs_one
tests/display/a_test.cpp:12: Skipped
no display here,
  none was set

[  SKIPPED ] Display.needs_one (0 ms)
</system-out>
\t</testcase>
'''
SKIPPED_SILENTLY = '''\t<testcase name="Quiet.skips" classname="Quiet.skips" time="0.002" status="notrun">
\t\t<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
\t\t<system-out>[  SKIPPED ] Quiet.skips (0 ms)
</system-out>
\t</testcase>
'''
DISABLED = '''\t<testcase name="Off.for_now" classname="Off.for_now" time="0" status="disabled">
\t\t<system-out>Disabled</system-out>
\t</testcase>
'''
NOT_STARTED = '''\t<testcase name="Gone.program" classname="Gone.program" time="0" status="notrun">
\t\t<skipped message="Unable to find executable"/>
\t\t<system-out>Unable to find executable: /nowhere/tests</system-out>
\t</testcase>
'''


class TestsNotRun(unittest.TestCase):
    def listed(self, cases=None):
        """What the tool prints for a results file of cases, or for none."""
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, 'results.xml')
            if cases is not None:
                with open(path, 'w') as f:
                    f.write(SUITE.format(count=len(cases), cases=''.join(cases)))
            # The tool's own main, in this process: a Python start per case
            # costs seconds on a busy machine.
            printed = io.StringIO()
            sys.argv = [tests_not_run.__file__, 'optimised', path]
            with contextlib.redirect_stdout(printed):
                tests_not_run.main()
        return printed.getvalue()

    def test_each_test_that_did_not_run_is_listed_with_its_reason(self):
        skip = '  Display.needs_one: no display here, none was set (tests/display/a_test.cpp:12)\n'
        disabled = '  Off.for_now: disabled\n'
        not_started = '  Gone.program: Unable to find executable\n'
        cases = [
            ('all ran, one failing', [RAN, FAILED], 'optimised: every test ran\n'),
            ('a skip', [RAN, SKIPPED], 'optimised: 1 test did not run:\n' + skip),
            ('a skip that gave no reason', [SKIPPED_SILENTLY], 'optimised: 1 test did not run:\n'
             '  Quiet.skips: skipped, with no reason in its output\n'),
            ('a disabled test', [RAN, DISABLED], 'optimised: 1 test did not run:\n' + disabled),
            ('a test ctest could not start', [NOT_STARTED],
             'optimised: 1 test did not run:\n' + not_started),
            ('one of each, among tests that ran', [RAN, NOT_STARTED, SKIPPED, FAILED, DISABLED],
             'optimised: 3 tests did not run:\n' + skip + not_started + disabled),
        ]
        for what, results, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.listed(results), expected)

    def test_a_suite_with_no_results_is_said_to_have_not_run_to_its_end(self):
        self.assertRegex(self.listed(None),
                         r'^optimised: no results \(.*\); the suite did not run to its end\n$')


if __name__ == '__main__':
    unittest.main()
