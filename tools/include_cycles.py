#!/usr/bin/env python3
"""Include cycles between modules (a module is a .cpp/.h pair of one stem).

Prints every strongly connected set of more than one module. A set is
accepted when all its modules are one class's own files: one stem and
others named stem_*, or one of the pairs named in ONE_OBJECT. Exit status 1
when any other set exists."""
import os, re, sys

root = sys.argv[1] if len(sys.argv) > 1 else '.'
folders = ['runtime', 'net', 'client', 'display', 'sound', 'tools']
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
edges = {}
for folder in folders:
    for dirpath, _, files in os.walk(os.path.join(root, folder)):
        for name in files:
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(dirpath, name)
            mod = os.path.relpath(os.path.splitext(path)[0], root)
            edges.setdefault(mod, set())
            with open(path, errors='replace') as f:
                for line in f:
                    m = include.match(line)
                    if m:
                        target = os.path.splitext(m.group(1))[0]
                        if target != mod:
                            edges[mod].add(target)
nodes = list(edges)
for targets in edges.values():
    targets &= set(nodes)

# Tarjan, iterative.
index, low, on, stack, sccs, counter = {}, {}, set(), [], [], [0]
for start in nodes:
    if start in index:
        continue
    work = [(start, iter(sorted(edges[start])))]
    index[start] = low[start] = counter[0]; counter[0] += 1
    stack.append(start); on.add(start)
    while work:
        node, it = work[-1]
        advanced = False
        for nxt in it:
            if nxt not in index:
                index[nxt] = low[nxt] = counter[0]; counter[0] += 1
                stack.append(nxt); on.add(nxt)
                work.append((nxt, iter(sorted(edges[nxt]))))
                advanced = True
                break
            if nxt in on:
                low[node] = min(low[node], index[nxt])
        if advanced:
            continue
        work.pop()
        if work:
            low[work[-1][0]] = min(low[work[-1][0]], low[node])
        if low[node] == index[node]:
            scc = []
            while True:
                w = stack.pop(); on.discard(w); scc.append(w)
                if w == node:
                    break
            if len(scc) > 1:
                sccs.append(sorted(scc))

# Pairs that are one object in two files: a remote server entry owns its
# connection socket, the socket reports back to its entry, and each reads the
# other's fields.
ONE_OBJECT = [{'net/remote_server_entry', 'net/remote_connection_socket'}]


def one_class(scc):
    if set(scc) in ONE_OBJECT:
        return scc[0]
    for head in scc:
        if all(m == head or m.startswith(head + '_') for m in scc):
            return head
    return None

bad = 0
for scc in sccs:
    head = one_class(scc)
    if head:
        print('class %s and its parts: %s' % (head, ' '.join(scc)))
    else:
        bad += 1
        print('cycle: %s' % ' '.join(scc))
print('%d include cycle(s) beyond a class and its parts' % bad)
sys.exit(1 if bad else 0)
