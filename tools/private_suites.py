#!/usr/bin/env python3
"""Names every child-only test that no test starts.

  private_suites.py TESTS_FOLDER

Suites named *_private run only in a child of their test program, which a
test of the same program starts with a GoogleTest filter naming them; ctest
does not list them. A test of theirs that no filter in its program's sources
matches, by the name GoogleTest runs it under, would never run, and no list
of tests that did not run would show it. Exit status 1 when there is one."""
import fnmatch
import os
import re
import sys

# A program's sources: tests/<folder>/, except the tests of the real client,
# which are a program of their own. Filters in tests/support/ serve them all.
PROGRAM_SOURCES = re.compile(r'(_program_test|program_under_window_manager)\.(cpp|h)$')
# Every GoogleTest macro that defines a test, and those that give a
# value-parameterized or a type-parameterized suite its names.
DEFINITION = re.compile(r'\b(TEST|GTEST_TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)'
                        r'\s*\(\s*(\w+_private)\s*,\s*(\w+)\s*\)')
INSTANTIATION = re.compile(
    r'\bINSTANTIATE_(TEST|TYPED_TEST)_(?:SUITE|CASE)_P\s*\(\s*(\w*)\s*,\s*(\w+_private)\s*,')
# Stands for the part of a name GoogleTest makes from a parameter's value or
# a type: one or more letters, digits or '_' (its index, by default).
HOLE = '\0'
WORD = re.compile(r'\w', re.A)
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
            # Its line breaks stay, so that a test is named at its own line.
            code.append(' ' + '\n' * token.count('\n'))
        at = m.end()
    code.append(text[at:])
    return ''.join(code), strings


def matches(pattern, name):
    """Whether pattern, with GoogleTest's own wildcards ('*' and '?',
    nothing else), matches name for some filling of its holes."""
    # A hole is one word character (\1), then any number more (\2).
    name = name.replace(HOLE, '\1\2')
    seen, todo = set(), [(0, 0)]
    while todo:
        i, j = todo.pop()
        if (i, j) in seen:
            continue
        seen.add((i, j))
        if i == len(pattern) and j == len(name):
            return True
        p = pattern[i] if i < len(pattern) else None
        n = name[j] if j < len(name) else None
        if p == '*':
            todo.append((i + 1, j))
        if n == '\2':
            todo.append((i, j + 1))
        if p is None or n is None:
            continue
        if n in '\1\2':
            taken = p in '*?' or WORD.fullmatch(p) is not None
        else:
            taken = p in '*?' or p == n
        if taken:
            todo.append((i if p == '*' else i + 1, j if n == '\2' else j + 1))
    return False


def matches_every(pattern, name):
    """Whether pattern matches name whatever fills its holes, judged on a
    hole of one character that only a wildcard takes: the index of each of
    a suite's first ten values or types."""
    return fnmatch.fnmatchcase(name, pattern.replace('[', '[[]'))


def filter_matches(text, name):
    text = text[len('--gtest_filter='):] if text.startswith('--gtest_filter=') else text
    positive, _, negative = text.partition('-')
    wanted = positive.split(':') if positive else ['*']
    return (any(matches(p, name) for p in wanted) and
            not any(matches_every(p, name) for p in negative.split(':') if p))


def program_of(tests, path):
    folder = os.path.relpath(path, tests).split(os.sep)[0]
    if folder == 'support':
        return None
    return 'programs' if PROGRAM_SOURCES.search(path) else folder


def run_names(macro, suite, test, prefixes):
    """The names GoogleTest runs a test under; a parameterized one runs once
    for each of its suite's instantiations (prefixes), and not at all
    without one."""
    if macro in ('TEST', 'GTEST_TEST', 'TEST_F'):
        return [f'{suite}.{test}']
    if macro == 'TYPED_TEST':
        return [f'{suite}/{HOLE}.{test}']
    if macro == 'TEST_P':
        return [f'{p}/{suite}.{test}/{HOLE}'.lstrip('/') for p in prefixes]
    return [f'{p}/{suite}/{HOLE}.{test}'.lstrip('/') for p in prefixes]


def unstarted_tests(tests):
    """(file, line, test, names it runs under) of each child-only test that
    no filter of its program starts."""
    defined, filters, prefixes = [], {}, {}
    for dirpath, _, files in os.walk(tests):
        for name in sorted(files):
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(dirpath, name)
            with open(path, errors='replace') as f:
                code, strings = code_and_strings(f.read())
            # Filters and instantiations in tests/support/ serve every program.
            program = program_of(tests, path)
            filters.setdefault(program, []).extend(s for s in strings if '_private' in s)
            for m in INSTANTIATION.finditer(code):
                kind, prefix, suite = m.groups()
                prefixes.setdefault((program, kind, suite), []).append(prefix)
            if program is None:
                continue
            for m in DEFINITION.finditer(code):
                line = code.count('\n', 0, m.start()) + 1
                defined.append((program, os.path.relpath(path), line) + m.groups())
    found = []
    for program, path, line, macro, suite, test in defined:
        kind = 'TYPED_TEST' if macro == 'TYPED_TEST_P' else 'TEST'
        given = prefixes.get((program, kind, suite), []) + prefixes.get((None, kind, suite), [])
        names = run_names(macro, suite, test, given)
        texts = filters.get(program, []) + filters.get(None, [])
        if not any(filter_matches(t, n) for t in texts for n in names):
            found.append((path, line, f'{suite}.{test}', names))
    return sorted(found)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = unstarted_tests(sys.argv[1])
    for path, line, test, names in found:
        if not names:
            print(f'{path}:{line}: nothing in its program instantiates the suite of the child-only '
                  f'test {test}, so it never runs: give it an INSTANTIATE_TEST_SUITE_P '
                  '(INSTANTIATE_TYPED_TEST_SUITE_P for a TYPED_TEST_P).')
            continue
        runs = ', '.join(n.replace(HOLE, '*') for n in names)
        print(f'{path}:{line}: no test of its program starts the child-only test {test} (it runs '
              f'as {runs}), so it never runs: name it in the filter of the test that starts its '
              'child (run_on_private_x), or give the suite another name.')
    if found:
        sys.exit(1)
    print('every child-only test is started by a test of its program')


if __name__ == '__main__':
    main()
