// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The three windows made as the program makes them, with the sound off the
// device and an empty configuration folder, so each test starts from the
// designed state.

#include "AppForms.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <memory>

class FormsFixture
{
public:
    void setUp()
    {
        clearConfig();
        createForms();
    }

    // The suite's own configuration folder, emptied: no state file.
    static QString clearConfig()
    {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (!config.isEmpty())
            QDir(config).removeRecursively();
        return config;
    }

    // Without a factory the windows run with no player at all.
    void createForms(ClickPlayerFactory player = {})
    {
        if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        TForm1::playerFactory() = std::move(player);
        forms = std::make_unique<AppForms>();
    }

    void tearDown() { forms.reset(); }

    std::unique_ptr<AppForms> forms;
};

// The window with the given number: 1 main, 2 settings, 3 help, so that a
// table of cases can name its window in an int column.
inline QWidget *form(int n)
{
    return n == 1 ? static_cast<QWidget *>(Form1)
                  : n == 2 ? static_cast<QWidget *>(Form2) : static_cast<QWidget *>(Form3);
}

// Clicks the keypad keys for the given digits.
inline void typeAnswer(const QString &digits)
{
    for (QChar d : digits) {
        auto *key = Form1->findChild<QPushButton *>(QStringLiteral("Button") + d);
        QVERIFY2(key, qPrintable(QStringLiteral("no key for ") + d));
        QTest::mouseClick(key, Qt::LeftButton);
    }
}

inline void sendActivation(QWidget *w, QEvent::Type type)
{
    QEvent e(type);
    QApplication::sendEvent(w, &e);
}
