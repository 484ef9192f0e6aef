#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 команда Цифролова
#
# SPDX-License-Identifier: GPL-3.0-or-later

# What a screen reader gets from the running program over AT-SPI, for
# tst_atspi: the program's accessible tree, one object a line, indented by
# depth:
#
#     tree   frame "Цифролов"
#     tree     filler ""
#     tree       push button "Цифролов"
#     tree   dialog "Настройки"
#     tree     panel "Количество цифр" labelled-by="Количество цифр:"
#
# then presses the push buttons named on the command line through their
# accessible actions, as a screen reader's user does, and prints the text
# changes that labels report meanwhile:
#
#     event object:text-changed:insert "4"
#
# Exits 1 when the program does not show up on the accessibility bus.

import sys
import time

import pyatspi
from gi.repository import GLib

APP = 'tsifrolov'


def find_app(timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == APP and app.childCount > 0:
                return app
        time.sleep(0.2)
    return None


def labelled_by(acc):
    names = []
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                names.append(relation.getTarget(i).name)
    return names


def dump(acc, depth, out):
    line = '%s%s "%s"' % ('  ' * depth, acc.getRoleName(), acc.name)
    for name in labelled_by(acc):
        line += ' labelled-by="%s"' % name
    out.append('tree ' + line)
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            dump(child, depth + 1, out)


def find_role(acc, role, name):
    # By the role itself: its name reads "push button" in older AT-SPI and
    # "button" in newer.
    if acc.getRole() == role and acc.name == name:
        return acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        found = find_role(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


def main():
    app = find_app(15)
    if app is None:
        print('no application "%s" on the accessibility bus' % APP, file=sys.stderr)
        return 1
    out = []
    dump(app, 0, out)
    print('\n'.join(out), flush=True)

    frame = app.getChildAtIndex(0)
    events = []

    def on_event(event):
        if event.source is not None and event.source.getRoleName() == 'label':
            # The offset goes with the text: a reader rebuilds the row from
            # the changes, whether they name the whole text or only a part.
            events.append('event %s %d "%s"' % (event.type, event.detail1, event.any_data))

    pyatspi.Registry.registerEventListener(on_event, 'object:text-changed')

    def press():
        for name in sys.argv[1:]:
            button = find_role(frame, pyatspi.ROLE_PUSH_BUTTON, name)
            if button is None:
                events.append('missing push button "%s"' % name)
                continue
            button.queryAction().doAction(0)
        GLib.timeout_add(1500, pyatspi.Registry.stop)
        return False

    GLib.timeout_add(300, press)
    pyatspi.Registry.start()
    print('\n'.join(events), flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
