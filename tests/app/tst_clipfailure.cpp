// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The window that says why the program cannot start without its click:
// Russian like the rest of the program, the file on a line of its own, the
// reason once, and the Cyrillic "ОК".

#include "ClipFailure.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>

class TestClipFailure : public QObject
{
    Q_OBJECT

private slots:
    void saysWhyInRussian_data();
    void saysWhyInRussian();
};

// clang-format off
void TestClipFailure::saysWhyInRussian_data()
{
    // The decoder's line, and the reason the window must give.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");

    const QString path = QDir::toNativeSeparators(QStringLiteral("/opt/tsifrolov/Sound/click.mp3"));
    QTest::newRow("missing") << QStringLiteral("File not found") << QStringLiteral("файла нет");
    QTest::newRow("a folder at the name")
        << path + QStringLiteral(": is a folder, not a sound file") << QStringLiteral("is a folder, not a sound file");
    QTest::newRow("not MPEG audio")
        << path + QStringLiteral(": no MPEG audio in the file (1)") << QStringLiteral("no MPEG audio in the file (1)");
    QTest::newRow("another file's line is given whole")
        << QStringLiteral("/elsewhere/x.mp3: broken") << QStringLiteral("/elsewhere/x.mp3: broken");
}
// clang-format on

void TestClipFailure::saysWhyInRussian()
{
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    const QString path = QStringLiteral("/opt/tsifrolov/Sound/click.mp3");

    const std::unique_ptr<QMessageBox> box = clipFailureBox(path, failure);
    QCOMPARE(box->windowTitle(), QStringLiteral("Цифролов"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->text(),
             QStringLiteral("Не удалось открыть звук щелчка, и программа не может начать работу."));
    QCOMPARE(box->informativeText(),
             QStringLiteral("Файл: %1\nПричина: %2").arg(QDir::toNativeSeparators(path), reason));
    const QList<QAbstractButton *> buttons = box->buttons();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->text(), QStringLiteral("ОК"));
}

QTEST_MAIN(TestClipFailure)
#include "tst_clipfailure.moc"
