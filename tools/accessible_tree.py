#!/usr/bin/env python3
"""Walks the accessibility tree of a running program as a screen reader
reads it (AT-SPI through pyatspi) and prints every object, one a line:

    object<TAB>depth<TAB>role<TAB>focusable<TAB>name<TAB>description<TAB>text

then the counts: "objects N", "named N" and "silent N", the focusable
objects with neither a name nor any text (each also as "silent<TAB>role").
Tabs and line feeds inside a field become spaces. The object that has the
keyboard focus comes last, as "focused<TAB>role<TAB>name<TAB>path<TAB>box"
(path: the child indexes from the application down, joined by dots, which
tells apart two objects of the same name; box: "x y width height" in its
window's coordinates), then its whole text as it is, ended by
a line "end of focused text".

Usage: accessible_tree.py [--focused] PID. With --focused only what is on
screen is walked (not the closed menus) and only the focused object is
printed: a quick look for a test that follows the focus. Exit status 2 when no application of that
process is on the bus (yet).
"""
import sys

import pyatspi


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ").replace("\r", " ")


def text_of(node, limit=2000):
    try:
        text = node.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, min(text.characterCount, limit))


seen_focus = []


def walk(node, depth, out, seen, path=(), showing_only=False):
    if node is None or depth > 60:
        return
    key = hash(node)
    if key in seen:
        return
    seen.add(key)
    states = node.getState()
    focusable = states.contains(pyatspi.STATE_FOCUSABLE)
    text = "" if showing_only else clean(text_of(node))
    out.append((depth, node.getRoleName(), focusable, clean(node.name),
                clean(node.description), text))
    if states.contains(pyatspi.STATE_FOCUSED):
        seen_focus.append((node, path))
    if showing_only and depth > 0 and not states.contains(pyatspi.STATE_SHOWING):
        return
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), depth + 1, out, seen, path + (i,), showing_only)


def box_of(node):
    try:
        box = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    except NotImplementedError:
        return ""
    return "%d %d %d %d" % (box.x, box.y, box.width, box.height)


def main():
    focused_only = sys.argv[1] == "--focused"
    pid = int(sys.argv[-1])
    desktop = pyatspi.Registry.getDesktop(0)
    app = None
    for candidate in desktop:
        try:
            if candidate is not None and candidate.get_process_id() == pid:
                app = candidate
        except Exception:
            continue
    if app is None:
        print("no application of process %d" % pid)
        return 2
    out = []
    walk(app, 0, out, set(), showing_only=focused_only)
    if focused_only:
        out = []
    named = 0
    silent = []
    for depth, role, focusable, name, description, text in out:
        print("object\t%d\t%s\t%d\t%s\t%s\t%s" % (depth, role, focusable, name, description,
                                                 text))
        named += bool(name.strip())
        if focusable and not name.strip() and not text.strip():
            silent.append(role)
    for role in silent:
        print("silent\t%s" % role)
    print("objects %d" % len(out))
    print("named %d" % named)
    print("silent %d" % len(silent))
    for node, path in seen_focus[-1:]:
        print("focused\t%s\t%s\t%s\t%s" % (node.getRoleName(), clean(node.name),
                                            ".".join(str(i) for i in path), box_of(node)))
        print(text_of(node, 1 << 20))
        print("end of focused text")
    return 0


if __name__ == "__main__":
    sys.exit(main())
