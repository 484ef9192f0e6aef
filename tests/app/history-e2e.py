#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 команда Цифролова
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Drives the running program over AT-SPI as a screen reader's user would,
# for tst_historyendtoend, and prints what it read, one fact a line:
#
#     solved 753 + 121 = 874 wrong 873
#     cell Занятия 0 3 "1"
#     title Цифролов — повторение ошибок: 1 из 1
#     problem 753 + 121
#
#   history-e2e.py solve N     N problems, the first after one wrong answer
#   history-e2e.py read        opens "история" and prints its tables' cells
#   history-e2e.py review      "Повторить ошибки", then the title and problem
#
# Exits 1 when the program does not show up or a control is missing.

import subprocess
import sys
import time

import pyatspi

APP = 'tsifrolov'
SIGNS = {'+': lambda x, y: x + y, '-': lambda x, y: x - y,
         '*': lambda x, y: x * y, ':': lambda x, y: x // y}


class Missing(Exception):
    pass


def find_app(timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == APP and app.childCount > 0:
                return app
        time.sleep(0.2)
    raise Missing('no application "%s" on the accessibility bus' % APP)


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find(acc, role, names, timeout=5):
    # The accessible by its role (or one of several) and one of its names;
    # the tree read afresh each time, as the program changes it.
    names = [names] if isinstance(names, str) else names
    roles = role if isinstance(role, tuple) else (role,)
    deadline = time.monotonic() + timeout
    while True:
        acc.clear_cache()
        for a in walk(acc):
            if a.getRole() in roles and a.name in names:
                return a
        if time.monotonic() > deadline:
            raise Missing('no %s named %s' % (role, ' or '.join('"%s"' % n for n in names)))
        time.sleep(0.2)


def window(app, role, name):
    app.clear_cache()
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.getRole() == role and w.name.startswith(name):
            return w
    raise Missing('no window "%s"' % name)


def press(acc, names):
    find(acc, pyatspi.ROLE_PUSH_BUTTON, names).queryAction().doAction(0)
    time.sleep(0.2)


def problem(frame):
    frame.clear_cache()
    labels = [a.name for a in walk(frame) if a.getRole() == pyatspi.ROLE_LABEL]
    for i in range(len(labels) - 2):
        if labels[i].isdigit() and labels[i + 1] in SIGNS and labels[i + 2].isdigit():
            return int(labels[i]), labels[i + 1], int(labels[i + 2])
    raise Missing('no problem among the labels %s' % labels)


def answer(frame, value):
    press(frame, 'X')
    for digit in str(value):
        press(frame, digit)
    # The answer button is named by its caption, which tells the verdict.
    press(frame, ['Дать ответ', 'Ошибка! Введите верный ответ.'])


def solve(app, count):
    frame = window(app, pyatspi.ROLE_FRAME, 'Цифролов')
    for n in range(count):
        x, sign, y = problem(frame)
        result = SIGNS[sign](x, y)
        wrong = ''
        if n == 0:
            answer(frame, result + 1)
            wrong = ' wrong %d' % (result + 1)
        answer(frame, result)
        print('solved %d %s %d = %d%s' % (x, sign, y, result, wrong), flush=True)
        press(frame, 'ВЕРНО! Следующий.')


def read(app):
    frame = window(app, pyatspi.ROLE_FRAME, 'Цифролов')
    press(frame, 'история')
    dialog = window(app, pyatspi.ROLE_DIALOG, 'История')
    for name in ('Занятия', 'Трудные примеры'):
        tab = find(dialog, pyatspi.ROLE_PAGE_TAB, name)
        try:
            tab.queryAction().doAction(0)
        except NotImplementedError:
            pass
        time.sleep(0.3)
        table = find(dialog, pyatspi.ROLE_TABLE, name).queryTable()
        for r in range(table.nRows):
            for c in range(table.nColumns):
                cell = table.getAccessibleAt(r, c)
                print('cell %s %d %d "%s"' % (name, r, c, cell.name if cell else ''), flush=True)


def review(app):
    dialog = window(app, pyatspi.ROLE_DIALOG, 'История')
    press(dialog, 'Повторить ошибки')
    time.sleep(0.5)
    frame = window(app, pyatspi.ROLE_FRAME, 'Цифролов')
    frame.clear_cache()
    print('title %s' % frame.name, flush=True)
    x, sign, y = problem(frame)
    print('problem %d %s %d' % (x, sign, y), flush=True)


def click(acc):
    # A button that opens something modal answers its accessible action only
    # once that closes: such a one is clicked where it is drawn instead.
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(['xdotool', 'mousemove', str(x + w // 2), str(y + h // 2), 'click', '1'], check=True)
    time.sleep(0.5)


def export(app, path):
    dialog = window(app, pyatspi.ROLE_DIALOG, 'История')
    # A button with a menu: a push button to Qt 6.4, a push button menu
    # (newer in AT-SPI) to Qt 6.8.
    menu_button = getattr(pyatspi, 'ROLE_PUSH_BUTTON_MENU', pyatspi.ROLE_PUSH_BUTTON)
    button = find(dialog, (pyatspi.ROLE_PUSH_BUTTON, menu_button), 'Сохранить CSV…')
    click(button)
    # The menu opens under the button, its entries about a button high; the
    # second is "Всю историю…".
    x, y, w, h = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(['xdotool', 'mousemove', str(x + w), str(y + h // 2 + 2 * h), 'click', '1'], check=True)
    time.sleep(1)
    chooser = window(app, pyatspi.ROLE_DIALOG, 'Сохранить CSV')
    # The file dialog's name field: the one editable text that holds the
    # suggested name.
    field = None
    chooser.clear_cache()
    for a in walk(chooser):
        if a.getRole() == pyatspi.ROLE_TEXT and a.getState().contains(pyatspi.STATE_EDITABLE) \
                and a.queryText().getText(0, -1).endswith('.csv'):
            field = a
    if field is None:
        raise Missing('no file name field in the file dialog')
    field.queryEditableText().setTextContents(path)
    time.sleep(0.3)
    field.queryComponent().grabFocus()
    subprocess.run(['xdotool', 'key', 'Return'], check=True)
    time.sleep(1)
    print('exported %s' % path, flush=True)


def main():
    try:
        app = find_app(15)
        what = sys.argv[1]
        if what == 'solve':
            solve(app, int(sys.argv[2]))
        elif what == 'read':
            read(app)
        elif what == 'review':
            review(app)
        elif what == 'export':
            export(app, sys.argv[2])
    except Missing as e:
        print(e, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
