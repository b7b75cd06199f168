#!/usr/bin/env python3
"""Lists the tests of one ctest run that did not run, each with its reason.

  tests_not_run.py SUITE JUNIT_FILE

SUITE names the run in what is printed; JUNIT_FILE is what
`ctest --output-junit` wrote. A test that skipped itself gives the words
GoogleTest printed for its skip; a test ctest did not start gives ctest's
reason. A missing or unreadable file is said, since then no test of the
suite is known to have run."""
import os
import re
import sys
import xml.etree.ElementTree as ET

# GoogleTest's skip: "file:line: Skipped", the message, then "[  SKIPPED ]".
SKIP_LINE = re.compile(r'^(.*:\d+): Skipped$')
END_LINE = re.compile(r'^\[ +(SKIPPED|OK|FAILED) +\]')


def skip_reasons(output):
    """Each skip's message in output, with where it was given."""
    reasons, lines = [], output.splitlines()
    for i, line in enumerate(lines):
        m = SKIP_LINE.match(line)
        if not m:
            continue
        words = []
        for follow in lines[i + 1:]:
            if END_LINE.match(follow) or SKIP_LINE.match(follow):
                break
            if follow.strip():
                words.append(follow.strip())
        where = m.group(1)
        if os.path.isabs(where):
            # Named from the folder the list is printed in, the project's root.
            relative = os.path.relpath(where)
            where = where if relative.startswith('..') else relative
        reasons.append((' '.join(words) or 'no message') + ' (' + where + ')')
    return reasons


def reason(case):
    if case.get('status') == 'disabled':
        return 'disabled'
    skipped = case.find('skipped')
    said = skipped.get('message', '') if skipped is not None else ''
    output = case.findtext('system-out') or ''
    found = skip_reasons(output)
    if found:
        return '; '.join(found)
    if said == 'SKIP_REGULAR_EXPRESSION_MATCHED':
        return 'skipped, with no reason in its output'
    return said or 'not run, no reason given'


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    suite, path = sys.argv[1:]
    try:
        cases = ET.parse(path).getroot().iter('testcase')
    except (OSError, ET.ParseError) as e:
        print(f'{suite}: no results ({e}); the suite did not run to its end')
        return
    not_run = sorted((c.get('name'), reason(c)) for c in cases
                     if c.get('status') in ('notrun', 'disabled'))
    if not not_run:
        print(f'{suite}: every test ran')
        return
    print(f'{suite}: {len(not_run)} test{"s" if len(not_run) > 1 else ""} did not run:')
    for name, why in not_run:
        print(f'  {name}: {why}')


if __name__ == '__main__':
    main()
