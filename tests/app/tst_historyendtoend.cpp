// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The history on the real program, driven over the accessibility bus as a
// screen reader's user drives it (tests/app/history-e2e.py): three problems
// solved, the first after a wrong answer; "история" shows the run and the
// miss in its tables; the CSV export holds what the file holds; after a
// restart all of it is still there, and "Повторить ошибки" brings the miss
// back.

#include "HistoryStore.h"
#include "HistoryTables.h"
#include "RealProgram.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Read
{
    QStringList lines;
    bool ok = false;
    QString error;
};

} // namespace

class TestHistoryEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void solveReadExportRestartReview();

private:
    Read drive(const QStringList &args);
    QStringList cells(const QStringList &lines, const QString &table);

    std::unique_ptr<XvfbDisplay> x;
    QProcessEnvironment env;
};

Read TestHistoryEndToEnd::drive(const QStringList &args)
{
    const XvfbDisplay::Run run = XvfbDisplay::run(
        QStringLiteral("/usr/bin/python3"),
        QStringList{QStringLiteral(TSIFROLOV_SOURCE_DIR "/tests/app/history-e2e.py")} + args, env, 90000);
    Read r;
    r.ok = run.ok();
    r.error = QString::fromUtf8(run.err);
    r.lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
}

// "cell TABLE ROW COLUMN "TEXT"" lines of one table, as "ROW COLUMN TEXT".
QStringList TestHistoryEndToEnd::cells(const QStringList &lines, const QString &table)
{
    QStringList out;
    const QString prefix = QStringLiteral("cell ") + table + QLatin1Char(' ');
    for (const QString &line : lines)
        if (line.startsWith(prefix))
            out.append(line.mid(prefix.size()));
    return out;
}

void TestHistoryEndToEnd::solveReadExportRestartReview()
{
    const XvfbDisplay::Run probe = XvfbDisplay::run(QStringLiteral("/usr/bin/python3"),
                                                    {QStringLiteral("-c"), QStringLiteral("import pyatspi")},
                                                    QProcessEnvironment::systemEnvironment(), 10000);
    if (!probe.ok())
        QSKIP("python3-pyatspi is not installed (scripts/setup.sh installs it)");

    x = std::make_unique<XvfbDisplay>();
    QVERIFY2(x->isRunning(), qPrintable(x->errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    RealProgram program(*x, home.path());
    env = program.environment();
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    const QString historyFile = home.filePath(QStringLiteral("data/tsifrolov/history.sqlite"));
    QVERIFY(program.start(QStringLiteral(TSIFROLOV_BINARY), env));
    RealProgram::Window main = program.mainWindow();
    QVERIFY(!main.isNull());

    // Three problems, the first after one wrong answer.
    const Read solved = drive({QStringLiteral("solve"), QStringLiteral("3")});
    QVERIFY2(solved.ok, qPrintable(solved.error));
    QCOMPARE(solved.lines.size(), 3);
    static const QRegularExpression line(
        QStringLiteral("^solved (\\d+) (.) (\\d+) = (\\d+)( wrong (\\d+))?$"));
    const QRegularExpressionMatch first = line.match(solved.lines.first());
    QVERIFY2(first.hasMatch() && !first.captured(6).isEmpty(), qPrintable(solved.lines.first()));

    // The run and the miss, as the history window's tables read out.
    const Read read = drive({QStringLiteral("read")});
    QVERIFY2(read.ok, qPrintable(read.error));
    const QStringList runs = cells(read.lines, QStringLiteral("Занятия"));
    QVERIFY2(runs.contains(QStringLiteral("0 3 \"3\"")) && runs.contains(QStringLiteral("0 4 \"1\"")),
             qPrintable(runs.join(u'\n')));
    const QStringList hard = cells(read.lines, QStringLiteral("Трудные примеры"));
    const QString missText = first.captured(1) + QLatin1Char(' ') + history::operationSign(1)
                             + QLatin1Char(' ') + first.captured(3);
    QVERIFY2(hard.contains(QStringLiteral("0 0 \"%1\"").arg(missText)), qPrintable(hard.join(u'\n')));
    QVERIFY2(hard.contains(QStringLiteral("0 2 \"%1\"").arg(first.captured(6))),
             qPrintable(hard.join(u'\n')));

    // The export holds every field of the file.
    const QString csv = home.filePath(QStringLiteral("export.csv"));
    const Read exported = drive({QStringLiteral("export"), csv});
    QVERIFY2(exported.ok, qPrintable(exported.error));
    QTRY_VERIFY(QFile::exists(csv));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    {
        history::HistoryStore::Options options;
        options.path = QFile::encodeName(historyFile);
        history::HistoryStore store(options);
        const QList<history::ProblemRecord> rows = store.problems({});
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.first().wrongAnswers, QList<qint64>{first.captured(6).toLongLong()});
        QCOMPARE(bytes, history::csvBytes(history::problemsTable(rows)));
    }

    // A restart: still there; the miss comes back for review.
    QVERIFY(program.click(main, QStringLiteral("ButtonExit")));
    QCOMPARE(program.waitForExit(), 0);
    QVERIFY(program.start(QStringLiteral(TSIFROLOV_BINARY), env));
    main = program.mainWindow();
    QVERIFY(!main.isNull());
    const Read again = drive({QStringLiteral("read")});
    QVERIFY2(again.ok, qPrintable(again.error));
    QCOMPARE(cells(again.lines, QStringLiteral("Трудные примеры")), hard);
    const Read review = drive({QStringLiteral("review")});
    QVERIFY2(review.ok, qPrintable(review.error));
    QVERIFY2(review.lines.contains(QStringLiteral("title Цифролов — повторение ошибок: 1 из 1")),
             qPrintable(review.lines.join(u'\n')));
    QVERIFY2(
        review.lines.contains(
            QStringLiteral("problem %1 %2 %3").arg(first.captured(1), first.captured(2), first.captured(3))),
        qPrintable(review.lines.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestHistoryEndToEnd)
#include "tst_historyendtoend.moc"
