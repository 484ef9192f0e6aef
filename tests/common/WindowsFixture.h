// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The three windows made as the program makes them, with the sound off the
// device and an empty configuration folder, so each test starts from the
// designed state.

#include "AppWindows.h"
#include "FormStyle.h"
#include "HelpWindow.h"
#include "MainWindow.h"
#include "SettingsDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <memory>

class WindowsFixture
{
public:
    void setUp()
    {
        clearConfig();
        createWindows();
    }

    // The suite's own configuration folder, emptied: no state file.
    static QString clearConfig()
    {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (!config.isEmpty())
            QDir(config).removeRecursively();
        return config;
    }

    // Without a player the windows' clicks are silent.
    void createWindows(std::unique_ptr<ClickPlayer> player = nullptr)
    {
        // The program's own style, as main() sets it.
        if (!dynamic_cast<formlook::FormStyle *>(QApplication::style()))
            QApplication::setStyle(new formlook::FormStyle);
        windows = std::make_unique<AppWindows>(std::move(player));
    }

    void tearDown() { windows.reset(); }

    std::unique_ptr<AppWindows> windows;
};

// The windows of the set made last, found among the application's windows as
// a user finds them: the helpers below serve tests whose cases do not carry
// the fixture around.
template <typename Window>
Window *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<Window *>(w))
            return found;
    return nullptr;
}

inline MainWindow *mainWindow()
{
    return topLevel<MainWindow>();
}
inline SettingsDialog *settingsDialog()
{
    return topLevel<SettingsDialog>();
}
inline HelpWindow *helpWindow()
{
    return topLevel<HelpWindow>();
}
inline const Ui::MainWindow &mainUi()
{
    return mainWindow()->controls();
}
inline const Ui::SettingsDialog &settingsUi()
{
    return settingsDialog()->controls();
}
inline const Ui::HelpWindow &helpUi()
{
    return helpWindow()->controls();
}
inline drill::Session &session()
{
    return mainWindow()->session();
}
// The main window's timers: the seconds on the problem, and the delay that
// hides the operands.
inline QTimer *secondsTimer()
{
    return mainWindow()->findChild<QTimer *>(QStringLiteral("secondsTimer"));
}
inline QTimer *hideTimer()
{
    return mainWindow()->findChild<QTimer *>(QStringLiteral("hideTimer"));
}

// The window with the given number: 1 main, 2 settings, 3 help, so that a
// table of cases can name its window in an int column.
inline QWidget *form(int n)
{
    return n == 1   ? static_cast<QWidget *>(mainWindow())
           : n == 2 ? static_cast<QWidget *>(settingsDialog())
                    : static_cast<QWidget *>(helpWindow());
}

// Clicks the keypad keys for the given digits.
inline void typeAnswer(const QString &digits)
{
    for (QChar d : digits) {
        auto *key = mainWindow()->findChild<QPushButton *>(QStringLiteral("Button") + d);
        QVERIFY2(key, qPrintable(QStringLiteral("no key for ") + d));
        QTest::mouseClick(key, Qt::LeftButton);
    }
}

// The answer row as if typed afresh: cleared, then the digits through the
// session, as the keys would send them (without their click).
inline void setAnswerRow(const QString &digits)
{
    session().clearAnswer();
    for (QChar d : digits)
        session().typeDigit(QString(d));
}

// The session's parameters with the delay that hides the operands set.
inline void setHideDelay(int seconds)
{
    drill::Parameters p = session().parameters();
    p.hideDelay = seconds;
    session().setParameters(p);
}

// The hiding delay's end, whether or not the delay runs.
inline void hideOperandsNow()
{
    QVERIFY(QMetaObject::invokeMethod(mainWindow(), "onHideDelayElapsed"));
}

// Seconds counted on the current problem, as its clock would count them.
inline void countSeconds(int seconds)
{
    for (int i = 0; i < seconds; ++i)
        session().tick();
}

inline void sendActivation(QWidget *w, QEvent::Type type)
{
    QEvent e(type);
    QApplication::sendEvent(w, &e);
}

// --- The settings window's choices ------------------------------------------
//
// The choices are RadioButton1..6 (digits), 7..10 (operation) and 11..16
// (delay), named by their number here. What a choice stands for (its digit
// count, operation or seconds) is its id in its QButtonGroup; ask the group
// for that (settingsUi().GroupDelay->checkedId()).

inline QRadioButton *radio(int n)
{
    return settingsDialog()->findChild<QRadioButton *>(QStringLiteral("RadioButton%1").arg(n));
}

// The number of the one marked radio button among first..last; 0 when none
// is marked, -1 when more than one is.
inline int markedRadio(int first, int last)
{
    int found = 0;
    for (int n = first; n <= last; ++n)
        if (radio(n)->isChecked())
            found = found ? -1 : n;
    return found;
}

// Clicks a button as a user does: a radio button or the check box on its
// mark at the left (its caption may be shorter than its box), any other in
// its middle.
inline void clickControl(QAbstractButton *b)
{
    if (qobject_cast<QRadioButton *>(b) || qobject_cast<QCheckBox *>(b))
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    else
        QTest::mouseClick(b, Qt::LeftButton);
}

inline void clickRadio(int n)
{
    QRadioButton *b = radio(n);
    QVERIFY2(b, qPrintable(QStringLiteral("no RadioButton%1").arg(n)));
    clickControl(b);
}

// "Цифролов" on the main window.
inline void openSettings()
{
    QTest::mouseClick(mainUi().Button14, Qt::LeftButton);
    QVERIFY(settingsDialog()->isVisible());
}

// --- Time ---------------------------------------------------------------------
//
// The windows' timers are driven by hand: a test delivers their ticks as the
// event loop would, and does not run the loop while a timer runs, so no tick
// depends on how fast a loaded machine gets there.

// The timer's tick, delivered only while it runs; whether it was.
inline bool tick(QTimer *timer)
{
    if (!timer->isActive())
        return false;
    QTimerEvent e(timer->timerId());
    QCoreApplication::sendEvent(timer, &e);
    return true;
}

// `ms` pass for the main window's timers: each ticks once per period in time
// order, while it runs; one that a tick starts counts from that moment.
inline void passTime(int ms)
{
    const QList<QTimer *> timers = mainWindow()->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    QHash<QTimer *, int> due; // the next tick of each running timer
    int now = 0;
    for (;;) {
        QTimer *next = nullptr;
        for (QTimer *t : timers) {
            if (!t->isActive()) {
                due.remove(t);
                continue;
            }
            if (!due.contains(t))
                due.insert(t, now + t->interval());
            if (!next || due.value(t) < due.value(next))
                next = t;
        }
        if (!next || due.value(next) > ms)
            return;
        now = due.take(next);
        tick(next);
    }
}
