#!/usr/bin/python3
"""Prints what a screen reader sees of one program: every accessible object
below its application, one a line, as ROLE<TAB>NAME<TAB>DESCRIPTION<TAB>LABELLED BY
with its depth as leading spaces; line breaks inside texts are written as \\n.
    atspi_tree.py PID"""
import sys

import pyatspi


def clean(text):
    return (text or "").replace("\t", " ").replace("\r", "\\r").replace("\n", "\\n")


def dump(node, depth, out, budget):
    if node is None or budget[0] <= 0:
        return
    budget[0] -= 1
    try:
        labels = []
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                labels += [clean(relation.getTarget(i).name) for i in range(relation.getNTargets())]
        out.append("%s%s\t%s\t%s\t%s" % (" " * depth, node.getRoleName(), clean(node.name),
                                          clean(node.description), "|".join(labels)))
        count = node.childCount
    except Exception as error:  # an object gone while it was read
        out.append("%s(gone: %s)" % (" " * depth, error))
        return
    for i in range(min(count, 200)):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        dump(child, depth + 1, out, budget)


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                out = []
                dump(app, 0, out, [5000])
                print("\n".join(out))
                return 0
        except Exception:
            continue
    print("no accessible application with process id %d" % pid, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
