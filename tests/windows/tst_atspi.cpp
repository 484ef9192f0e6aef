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
    // The focus on a key of the keypad, as where a user types: "X" on an
    // empty row changes nothing.
    QVERIFY(program.click(main, QStringLiteral("Button10")));

    const XvfbDisplay::Run dump = XvfbDisplay::run(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(TSIFROLOV_SOURCE_DIR "/tests/windows/atspi-dump.py"), QStringLiteral("4"),
         QStringLiteral("2"), QStringLiteral("<"), QStringLiteral("X"), QStringLiteral("4"),
         QStringLiteral("Дать ответ"), QStringLiteral("Ошибка! Введите верный ответ.|Дать ответ"),
         QStringLiteral("Сброс статистики"), QStringLiteral("X"), QStringLiteral("="),
         QStringLiteral("Ошибка! Введите верный ответ.|Дать ответ"),
         QStringLiteral("ВЕРНО! Следующий.|Дать ответ")},
        env, 60000);
    QVERIFY2(dump.ok(), dump.err.constData());
    const QString out = QString::fromUtf8(dump.out);
    QStringList tree;
    QStringList events;
    QStringList said;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("tree ")))
            tree.append(line.mid(5));
        else if (line.startsWith(QLatin1String("say \"")) && line.endsWith(QLatin1Char('"')))
            said.append(line.mid(5, line.size() - 6));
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
    static const QRegularExpression problem(
        QStringLiteral("\n      label \"(\\d+)\"\n      label \"([-+*:])\"\n"
                       "      label \"(\\d+)\"\n      label \"=\"\n"
                       "      label \"\"\n"));
    const QRegularExpressionMatch shown = problem.match(treeText);
    QVERIFY2(shown.hasMatch(), qPrintable(treeText));

    // The keypad through the screen reader's actions: "4", "2", "<", "X",
    // "4", then the answer twice and the reset; each change of the answer
    // row is told as a text change. Qt's bridge may tell a change as the
    // whole old text removed and the new one put in, or as the part that
    // changed: a reader that follows the changes must see the row hold each
    // text in turn after each press either way.
    static const QRegularExpression change(
        QStringLiteral("^event object:text-changed:(insert|delete) (\\d+) \"(.*)\"$"));
    const QString log = events.join(QLatin1Char('\n'));
    QString row;
    QStringList rowAfterPress;
    for (const QString &event : std::as_const(events)) {
        if (event.startsWith(QLatin1String("press "))) {
            rowAfterPress.append(row);
            continue;
        }
        const QRegularExpressionMatch m = change.match(event);
        QVERIFY2(m.hasMatch(), qPrintable(log));
        const int at = m.captured(2).toInt();
        const QString text = m.captured(3);
        QVERIFY2(at >= 0 && at <= row.size(), qPrintable(log));
        if (m.captured(1) == u"insert") {
            row.insert(at, text);
        } else {
            QVERIFY2(row.mid(at, text.size()) == text, qPrintable(log));
            row.remove(at, text.size());
        }
    }
    rowAfterPress.append(row);
    rowAfterPress.removeFirst(); // before the first press
    const QString four = QStringLiteral("4");
    // Then "X", the right answer's digits, the answer and the next problem.
    QCOMPARE(shown.captured(2), QStringLiteral("+")); // a new user's settings
    const QString sum = QString::number(shown.captured(1).toInt() + shown.captured(3).toInt());
    QStringList rows{four, QStringLiteral("42"), four, QString(), four, four, four, four, QString()};
    for (qsizetype i = 1; i <= sum.size(); ++i)
        rows.append(sum.left(i));
    rows << sum << QString();
    QVERIFY2(
        rowAfterPress == rows,
        qPrintable(QStringLiteral("rows %1 from events\n%2").arg(rowAfterPress.join(QLatin1Char('|')), log)));

    // And said, as the focus stays on a key: the row, the verdict with the
    // errors counted, the same wrong answer again, the reset done in the
    // settings over the statistics it hides; then the right answer with the
    // statistics, and the next problem, said as a problem and without the
    // row it empties.
    QStringList sayings{QStringLiteral("Ответ: 4"),
                        QStringLiteral("Ответ: 42"),
                        QStringLiteral("Ответ: 4"),
                        QStringLiteral("Ответ пуст"),
                        QStringLiteral("Ответ: 4"),
                        QStringLiteral("Ошибка! Введите верный ответ. Ошибок: 1."),
                        QStringLiteral("Ошибка! Введите верный ответ."),
                        QStringLiteral("Статистика обнулена"),
                        QStringLiteral("Ответ пуст")};
    for (qsizetype i = 1; i <= sum.size(); ++i)
        sayings.append(QStringLiteral("Ответ: ") + sum.left(i));
    const QString heard = said.join(QLatin1Char('\n'));
    QVERIFY2(said.size() == sayings.size() + 2, qPrintable(heard));
    QVERIFY2(said.first(sayings.size()) == sayings, qPrintable(heard));
    // The errors were reset before; the seconds are the clock's.
    static const QRegularExpression verdict(QStringLiteral(
        "^Верно! Примеров: 1\\. Ошибок: 0\\. Время: (\\d+) секунд[аы]?, на пример \\1 секунд[аы]?\\.$"));
    QVERIFY2(verdict.match(said.at(sayings.size())).hasMatch(), qPrintable(heard));
    static const QRegularExpression next(QStringLiteral("^Пример: \\d+ плюс \\d+$"));
    QVERIFY2(next.match(said.constLast()).hasMatch(), qPrintable(heard));

    QVERIFY2(program.click(main, QStringLiteral("ButtonExit")), program.standardError().constData());
    QCOMPARE(program.waitForExit(), 0);
}

QTEST_GUILESS_MAIN(TestAtspi)
#include "tst_atspi.moc"
