#!/usr/bin/env python3
"""private_suites.py on small trees of test sources: which child-only
tests it finds that no test starts."""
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


class UnstartedTests(unittest.TestCase):
    def found(self, files):
        """The (file, test) pairs the tool names for a tree of {path: text},
        and its status."""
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
            named = {(os.path.relpath(os.path.abspath(path), tests), test) for path, test in
                     re.findall(r'^(\S+):\d+: .*? child-only test ([\w.]+)', printed.getvalue(),
                                re.M)}
        return named, status

    def check(self, cases):
        for what, files, expected in cases:
            with self.subTest(what):
                named, status = self.found(files)
                self.assertEqual(named, expected)
                self.assertEqual(status, 1 if expected else 0)

    def test_each_suite_needs_a_filter_of_its_own_program_that_matches_it(self):
        child = CHILD.format(suite='a_private')
        unstarted = {('client/a_test.cpp', 'a_private.works')}
        self.check([
            ('named', {'client/a_test.cpp': child + PARENT.format(filter='"a_private.*"')}, set()),
            ('a wildcard', {'display/a_test.cpp': child + PARENT.format(filter='"*_private.*"')},
             set()),
            ('named by no filter', {'client/a_test.cpp': child}, unstarted),
            ('named only in a comment',
             {'client/a_test.cpp': child + '// run_on_private_x("a_private.*")\n'}, unstarted),
            ('left out by the filter',
             {'client/a_test.cpp': child + PARENT.format(filter='"*_private.*-a_private.*"')},
             unstarted),
            # GoogleTest runs every test but those a filter of only a negative
            # part names.
            ('a filter with only a negative part',
             {'client/a_test.cpp': child + PARENT.format(filter='"-a_private.*"'),
              'client/b_test.cpp': CHILD.format(suite='b_private')}, unstarted),
            ('named by another program only',
             {'client/a_test.cpp': child, 'display/b_test.cpp': PARENT.format(filter='"a_private.*"')},
             unstarted),
            ('the real client\'s tests are a program of their own',
             {'client/a_program_test.cpp': child,
              'client/b_test.cpp': PARENT.format(filter='"a_private.*"')},
             {('client/a_program_test.cpp', 'a_private.works')}),
            ('a filter in two literals, as a command line',
             {'runtime/a_test.cpp': child + 'const char *f = "--gtest_filter=a_pri" "vate.works";\n'},
             set()),
            ('a quote inside a literal before another',
             {'client/a_test.cpp': child + 'const char *f = "\\"" "x", *g = "a_private.*";\n'},
             set()),
            ('a filter in a shared helper',
             {'client/a_test.cpp': child, 'support/helper.h': 'const char *f = "a_private.*";\n'},
             set()),
        ])

    def test_each_test_of_a_suite_needs_a_filter_that_matches_it(self):
        suite = ('TEST(a_private, started) {}\n/* a comment\n   of two lines */\n'
                 'TEST(a_private, left_out) {}\n')
        self.check([
            ('a filter that names one test of two',
             {'runtime/a_test.cpp': suite + PARENT.format(filter='"a_private.started"')},
             {('runtime/a_test.cpp', 'a_private.left_out')}),
            ('a filter that leaves one out',
             {'runtime/a_test.cpp': suite + PARENT.format(filter='"a_private.*-*.left_out"')},
             {('runtime/a_test.cpp', 'a_private.left_out')}),
            ('a filter for each', {'runtime/a_test.cpp': suite + PARENT.format(
                filter='"a_private.started:a_private.left_out"')}, set()),
        ])
        # Each is named where it is defined.
        with tempfile.TemporaryDirectory() as tests:
            os.makedirs(os.path.join(tests, 'runtime'))
            with open(os.path.join(tests, 'runtime', 'a_test.cpp'), 'w') as f:
                f.write(suite)
            self.assertEqual([(line, test) for _, line, test, _ in
                              private_suites.unstarted_tests(tests)],
                             [(1, 'a_private.started'), (4, 'a_private.left_out')])

    def test_a_parameterized_test_is_started_by_a_filter_of_the_names_it_runs_under(self):
        value = ('TEST_P(a_private, works) {}\n'
                 'INSTANTIATE_TEST_SUITE_P(Sizes, a_private, testing::Values(1, 2));\n')
        typed = 'TYPED_TEST_SUITE(a_private, Types);\nTYPED_TEST(a_private, works) {}\n'
        typed_p = ('TYPED_TEST_P(a_private, works) {}\n'
                   'REGISTER_TYPED_TEST_SUITE_P(a_private, works);\n'
                   'INSTANTIATE_TYPED_TEST_SUITE_P(Ints, a_private, Types);\n')
        unstarted = {('net/a_test.cpp', 'a_private.works')}
        # (what, source, filter, whether it starts the test)
        rows = [
            ('TEST_P, every value', value, 'Sizes/a_private.works/*', True),
            ('TEST_P, one value', value, 'Sizes/a_private.works/1', True),
            ('TEST_P, a wildcard', value, '*_private.*', True),
            ('TEST_P, by the suite\'s name alone', value, 'a_private.*', False),
            ('TEST_P, without its value', value, 'Sizes/a_private.works', False),
            ('TEST_P, left out by the filter', value, '*_private.*-Sizes/*', False),
            ('TEST_P, with no prefix', value.replace('Sizes', ''), 'a_private.works/*', True),
            ('TEST_P, instantiated nowhere', value.splitlines()[0], '*_private.*', False),
            ('TEST_P, another suite instantiated',
             value.replace('Sizes, a_private', 'Sizes, b_private'), '*', False),
            ('TYPED_TEST', typed, 'a_private/*.works', True),
            ('TYPED_TEST, by the suite\'s name alone', typed, 'a_private.*', False),
            ('TYPED_TEST_P', typed_p, 'Ints/a_private/0.works', True),
            ('TYPED_TEST_P, without its prefix', typed_p, 'a_private/*', False),
            ('TYPED_TEST_P, instantiated as a TEST_P',
             typed_p.replace('INSTANTIATE_TYPED', 'INSTANTIATE'), '*', False),
        ]
        self.check([(what, {'net/a_test.cpp': source + PARENT.format(filter=f'"{f}"')},
                     set() if starts else unstarted) for what, source, f, starts in rows])
        self.check([
            ('instantiated in another file of its program',
             {'net/a_test.cpp': value.splitlines()[0], 'net/b_test.cpp': value.splitlines()[1] +
              PARENT.format(filter='"*_private.*"')}, set()),
            ('instantiated in another program',
             {'net/a_test.cpp': value.splitlines()[0], 'display/b_test.cpp': value.splitlines()[1],
              'support/helper.h': 'const char *f = "*_private.*";\n'}, unstarted),
        ])


if __name__ == '__main__':
    unittest.main()
