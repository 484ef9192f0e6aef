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
# then presses the push buttons named on the command line ("A|B": named
# either; "=": the digits of the shown problem's result) through their
# accessible actions, as a screen reader's user does, one at a time, and
# prints the text changes that labels report meanwhile and what the program
# gives a screen reader to say (an announcement, or before Qt 6.8 a
# notification that shows):
#
#     press "4"
#     event object:text-changed:insert "4"
#     say "Ответ: 4"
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
    # "button" in newer. A window gone since it was listed (a tool tip that
    # hid) is passed over.
    try:
        if acc.getRole() == role and acc.name == name:
            return acc
        count = acc.childCount
    except GLib.GError:
        return None
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except GLib.GError:
            continue
        found = find_role(child, role, name) if child is not None else None
        if found is not None:
            return found
    return None


def shown_result(app):
    # The problem as the labels show it: number, sign, number, "=".
    texts = []

    def walk(acc):
        try:
            if acc.getRole() == pyatspi.ROLE_LABEL:
                texts.append(acc.name)
            for i in range(acc.childCount):
                child = acc.getChildAtIndex(i)
                if child is not None:
                    walk(child)
        except GLib.GError:
            pass

    walk(app)
    for i in range(len(texts) - 3):
        x, sign, y, eq = texts[i:i + 4]
        if x.isdigit() and y.isdigit() and eq == '=' and sign in '+-*:':
            x, y = int(x), int(y)
            return {'+': x + y, '-': x - y, '*': x * y, ':': x // y}[sign]
    return None


def main():
    app = find_app(15)
    if app is None:
        print('no application "%s" on the accessibility bus' % APP, file=sys.stderr)
        return 1
    out = []
    dump(app, 0, out)
    print('\n'.join(out), flush=True)

    events = []

    def on_event(event):
        if event.source is not None and event.source.getRoleName() == 'label':
            # The offset goes with the text: a reader rebuilds the row from
            # the changes, whether they name the whole text or only a part.
            events.append('event %s %d "%s"' % (event.type, event.detail1, event.any_data))

    def on_said(event):
        if event.type.startswith('object:announcement'):
            text = event.any_data
        elif (event.detail1 == 1 and event.source is not None
              and event.source.getRole() == pyatspi.ROLE_NOTIFICATION):
            # A notification that shows is read out by its name.
            text = event.source.name
        else:
            return
        if text:
            events.append('say "%s"' % text)

    pyatspi.Registry.registerEventListener(on_event, 'object:text-changed')
    pyatspi.Registry.registerEventListener(on_said, 'object:announcement', 'object:state-changed:showing')

    names = list(sys.argv[1:])

    # One press a turn, so that each change is seen before the next: a
    # description read late would already hold a later message.
    def press():
        if not names:
            GLib.timeout_add(1500, pyatspi.Registry.stop)
            return False
        name = names.pop(0)
        if name == '=':
            # The digits of the right answer to the problem on the screen.
            result = shown_result(find_app(5) or app)
            if result is None:
                events.append('no problem on the screen')
                return True
            names[:0] = list(str(result))
            name = names.pop(0)
        events.append('press "%s"' % name)
        # "A|B": a button that has either name. A caption the program
        # changed may reach the cache here late.
        # The application is looked up anew each time: the client library
        # may drop the one it found at the start when an earlier client's
        # windows (a tool tip) went.
        current = find_app(5) or app
        button = None
        for one in name.split('|'):
            button = button or find_role(current, pyatspi.ROLE_PUSH_BUTTON, one)
        if button is None:
            events.append('missing push button "%s"' % name)
        else:
            try:
                button.queryAction().doAction(0)
            except GLib.GError as e:
                events.append('failed press "%s": %s' % (name, e))
        return True

    GLib.timeout_add(400, press)
    pyatspi.Registry.start()
    print('\n'.join(events), flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
