// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PressWatcher.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>

// Filters on the application object, so one watcher sees the presses of every button without being
// installed on each.
PressWatcher::PressWatcher(QObject *parent, std::function<void()> onPress)
    : QObject(parent)
    , onPress(std::move(onPress))
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool PressWatcher::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a quick pair arrives as a double click instead of MouseButtonPress;
    // without this case it would be missed.
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        if (qobject_cast<QAbstractButton *>(watched))
            onPress();
        break;
    default:
        break;
    }
    return false;
}
