#!/usr/bin/env python3
"""Names every child-only test suite that no test starts.

  private_suites.py TESTS_FOLDER

Suites named *_private run only in a child of their test program, which a
test of the same program starts with a GoogleTest filter naming them; ctest
does not list them. A suite that no filter in its program's sources matches
would never run, and no list of tests that did not run would show it.
Exit status 1 when there is one."""
import fnmatch
import os
import re
import sys

# A program's sources: tests/<folder>/, except the tests of the real client,
# which are a program of their own. Filters in tests/support/ serve them all.
PROGRAM_SOURCES = re.compile(r'(_program_test|program_under_window_manager)\.(cpp|h)$')
SUITE = re.compile(r'\b(?:TEST|TEST_F|TYPED_TEST)\s*\(\s*(\w+_private)\s*,\s*(\w+)\s*\)')
# A comment, a string literal or a character literal, whichever comes first.
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def code_and_strings(text):
    """The text without its comments, and its string literals, adjacent
    ones joined as the compiler joins them."""
    code, strings = [], []
    at, joins = 0, False
    for m in TOKEN.finditer(text):
        gap, token = text[at:m.start()], m.group(0)
        code.append(gap)
        joins = joins and not gap.strip()
        if token.startswith('"'):
            code.append(token)
            if joins:
                strings[-1] += token[1:-1]
            else:
                strings.append(token[1:-1])
            joins = True
        elif token.startswith("'"):
            code.append(token)
            joins = False
        else:
            code.append(' ')
        at = m.end()
    code.append(text[at:])
    return ''.join(code), strings


def matches(pattern, name):
    """GoogleTest's own wildcards: '*' and '?', nothing else."""
    return fnmatch.fnmatchcase(name, pattern.replace('[', '[[]'))


def filter_matches(text, name):
    text = text[len('--gtest_filter='):] if text.startswith('--gtest_filter=') else text
    positive, _, negative = text.partition('-')
    wanted = positive.split(':') if positive else ['*']
    return (any(matches(p, name) for p in wanted) and
            not any(matches(p, name) for p in negative.split(':') if p))


def program_of(tests, path):
    folder = os.path.relpath(path, tests).split(os.sep)[0]
    if folder == 'support':
        return None
    return 'programs' if PROGRAM_SOURCES.search(path) else folder


def unstarted_suites(tests):
    """(suite, file) of each child-only suite no filter of its program names."""
    suites, filters, shared = {}, {}, []
    for dirpath, _, files in os.walk(tests):
        for name in sorted(files):
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(dirpath, name)
            with open(path, errors='replace') as f:
                code, strings = code_and_strings(f.read())
            candidates = [s for s in strings if '_private' in s]
            program = program_of(tests, path)
            if program is None:
                shared.extend(candidates)
                continue
            filters.setdefault(program, []).extend(candidates)
            for m in SUITE.finditer(code):
                suite, test = m.groups()
                entry = suites.setdefault((program, suite), [os.path.relpath(path), []])
                entry[1].append(suite + '.' + test)
    found = []
    for (program, suite), (path, names) in sorted(suites.items()):
        texts = filters.get(program, []) + shared
        if not any(filter_matches(t, n) for t in texts for n in names):
            found.append((suite, path))
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = unstarted_suites(sys.argv[1])
    for suite, path in found:
        print(f'{path}: no test of its program starts the child-only suite {suite}, so it '
              'never runs: name it in the filter of the test that starts its child '
              '(run_on_private_x), or give the suite another name.')
    if found:
        sys.exit(1)
    print('every child-only suite is started by a test of its program')


if __name__ == '__main__':
    main()
