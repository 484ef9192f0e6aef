// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What a screen reader is told about a window beyond what Qt tells it: the
// window's role (a main window is a frame, the others dialogs; Qt calls
// every plain widget a "filler"), and radio buttons that belong together as
// a group named by its heading. The controls themselves stay where the form
// put them: the groups exist only for the screen reader, so the settings
// window's controls, whose order and names are its saved state, are not
// moved into containers.
#pragma once

#include <QAccessible>
#include <QList>

class QAbstractButton;
class QString;
class QLabel;
class QWidget;

namespace formlook {

struct ChoiceGroup
{
    QLabel *heading = nullptr;
    QList<QAbstractButton *> choices;
};

// Gives the window its role (QAccessible::Window for the main window,
// QAccessible::Dialog for the others). With groups, the window's children
// are read top to bottom, left to right, each group in the place of its
// first choice. Call before anything asks for the window's accessible
// interface, that is before it is first shown.
void exposeWindow(QWidget *window, QAccessible::Role role, const QList<ChoiceGroup> &groups = {});

// A label whose text changes while the focus is elsewhere (the answer row,
// which the keypad's keys write): it offers screen readers its text as
// text, so that changeText can tell them what changed.
void exposeChangingText(QLabel *label);
// Sets the label's text and tells screen readers of the change.
void changeText(QLabel *label, const QString &text);

// Tells screen readers something that happened out of their sight (the
// statistics reset under the settings, the answer row a key wrote, the
// verdict), where the platform lets a program say it: an announcement from
// Qt 6.8 on, before that a notification that shows in the window.
void announce(QWidget *source, const QString &message);

} // namespace formlook
