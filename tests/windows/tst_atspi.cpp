// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program as a screen reader sees it over AT-SPI, the desktop's
// accessibility bus: its windows with their roles and captions, the choice
// groups with their headings, the problem in reading order, and the answer
// row's changes as the keypad is pressed. atspi-dump.py does the looking,
// with Debian's python3-pyatspi.
#include "RealProgram.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestAtspi : public QObject
{
    Q_OBJECT

private slots:
    void whatAScreenReaderGets();
};

void TestAtspi::whatAScreenReaderGets()
{
    const XvfbDisplay::Run probe = XvfbDisplay::run(QStringLiteral("/usr/bin/python3"),
                                                    {QStringLiteral("-c"), QStringLiteral("import pyatspi")},
                                                    QProcessEnvironment::systemEnvironment(), 10000);
    if (!probe.ok())
        QSKIP("python3-pyatspi is not installed (scripts/setup.sh installs it)");

    XvfbDisplay x;
    QVERIFY2(x.isRunning(), qPrintable(x.errorString()));
    QTemporaryDir home;
    RealProgram program(x, home.path());
    QProcessEnvironment env = program.environment();
    // Whether a screen reader runs is the desktop's setting; here it does.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    QVERIFY(program.start(QStringLiteral(TSIFROLOV_BINARY), env));
    const RealProgram::Window main = program.mainWindow();
    QVERIFY(!main.isNull());
    QVERIFY(!program.openSettings(main).isNull());
    QVERIFY(!program.openHelp(main).isNull());

    const XvfbDisplay::Run dump =
        XvfbDisplay::run(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral(TSIFROLOV_SOURCE_DIR "/tests/windows/atspi-dump.py"),
                          QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("<"), QStringLiteral("X")},
                         env, 60000);
    QVERIFY2(dump.ok(), dump.err.constData());
    const QString out = QString::fromUtf8(dump.out);
    QStringList tree;
    QStringList events;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("tree ")))
            tree.append(line.mid(5));
        else
            events.append(line);
    }
    const QString treeText = tree.join(QLatin1Char('\n'));

    // The windows: a frame and two dialogs, by their captions.
    QVERIFY2(tree.contains(QStringLiteral("  frame \"Цифролов\"")), qPrintable(treeText));
    QVERIFY2(tree.contains(QStringLiteral("  dialog \"Настройки\"")), qPrintable(treeText));
    QVERIFY2(tree.contains(QStringLiteral("  dialog \"Краткая справка\"")), qPrintable(treeText));
    QVERIFY2(!treeText.contains(QLatin1String("\n  filler")), "a window exposed as a filler");

    // Each group of choices, named and labelled by its heading, holding its
    // choices in order, right after the heading.
    const struct
    {
        const char *heading;
        const char *choices;
    } groups[] = {
        {"Количество цифр", "1 2 3 4 5 6"},
        {"Арифметическая операция", "+ - * :"},
        {"Скрыть числа через [сек]", "0 1 2 3 5 10"},
    };
    for (const auto &g : groups) {
        const QString heading = QString::fromUtf8(g.heading);
        QStringList block{QStringLiteral("    label \"%1:\"").arg(heading),
                          QStringLiteral("    panel \"%1\" labelled-by=\"%1:\"").arg(heading)};
        for (const QString &c : QString::fromLatin1(g.choices).split(QLatin1Char(' ')))
            block.append(QStringLiteral("      radio button \"%1\"").arg(c));
        QVERIFY2(treeText.contains(block.join(QLatin1Char('\n'))),
                 qPrintable(heading + QStringLiteral(" not found as a group in\n") + treeText));
    }

    // The problem as it is seen: number, sign, number, "=", the answer row.
    static const QRegularExpression problem(QStringLiteral("\n      label \"\\d+\"\n      label \"[-+*:]\"\n"
                                                           "      label \"\\d+\"\n      label \"=\"\n"
                                                           "      label \"\"\n"));
    QVERIFY2(problem.match(treeText).hasMatch(), qPrintable(treeText));

    // The keypad through the screen reader's actions: "4", "2", "<", "X";
    // each change of the answer row is told as a text change. Qt's bridge
    // may tell a change as the whole old text removed and the new one put
    // in, or as the part that changed: a reader that follows the changes
    // must see the row go through each text in turn either way.
    static const QRegularExpression change(
        QStringLiteral("^event object:text-changed:(insert|delete) (\\d+) \"(.*)\"$"));
    QString row;
    QStringList seen;
    for (const QString &event : std::as_const(events)) {
        const QRegularExpressionMatch m = change.match(event);
        QVERIFY2(m.hasMatch(), qPrintable(events.join(QLatin1Char('\n'))));
        const int at = m.captured(2).toInt();
        const QString text = m.captured(3);
        QVERIFY2(at >= 0 && at <= row.size(), qPrintable(events.join(QLatin1Char('\n'))));
        if (m.captured(1) == u"insert") {
            row.insert(at, text);
        } else {
            QVERIFY2(row.mid(at, text.size()) == text, qPrintable(events.join(QLatin1Char('\n'))));
            row.remove(at, text.size());
        }
        // A change told in two halves passes through a text in between;
        // only the texts that stay until the next key count.
        if (seen.isEmpty() || seen.constLast() != row)
            seen.append(row);
    }
    const QStringList rows{QStringLiteral("4"), QStringLiteral("42"), QStringLiteral("4"), QString()};
    // Every text the row took, in order; a removal before an insertion may
    // pass through an empty row on the way.
    QStringList settled;
    for (const QString &r : std::as_const(seen))
        if (!r.isEmpty() || &r == &seen.constLast())
            settled.append(r);
    QVERIFY2(settled == rows,
             qPrintable(QStringLiteral("rows %1 from events\n%2")
                            .arg(settled.join(QLatin1Char('|')), events.join(QLatin1Char('\n')))));

    QVERIFY(program.click(main, QStringLiteral("ButtonExit")));
    QCOMPARE(program.waitForExit(), 0);
}

QTEST_GUILESS_MAIN(TestAtspi)
#include "tst_atspi.moc"
