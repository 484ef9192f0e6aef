// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowsFixture.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

// Checks the help window's text, its wrapping and its opening and closing, on the real forms that
// the fixture sets up and tears down around every test function and data row. The text tests read
// the memo without showing the window, while the wrapping test shows it first because it measures
// the laid-out box. The last test goes through the main window's help button, so there the main
// window has to be on screen first.
class TestHelpWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { fixture.setUp(); }
    void cleanup() { fixture.tearDown(); }

    void text();
    void verbatimLines_data();
    void verbatimLines();
    void longLinesWrapInTheBox();
    void opensAndCloses();

private:
    WindowsFixture fixture;
};

void TestHelpWindow::text()
{
    QCOMPARE(helpWindow()->windowTitle(), QStringLiteral("Краткая справка"));
    // toPlainText() puts one newline between paragraphs, so 30 pieces mean 30 paragraphs: 23 with
    // text, then 7 empty ones.
    const QStringList lines = helpUi().Memo1->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 30);
    for (int i = 0; i < 23; ++i)
        QVERIFY2(!lines.at(i).trimmed().isEmpty(), qPrintable(QString::number(i + 1)));
    for (int i = 23; i < 30; ++i)
        QVERIFY(lines.at(i).isEmpty());
    QVERIFY(helpUi().Memo1->isReadOnly());
    // The worked example adds up.
    QCOMPARE(lines.at(12).toInt() + lines.at(13).toInt(), 1402);
}

// clang-format off
void TestHelpWindow::verbatimLines_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "Программа предназначена для тренировки устного счета.";
    QTest::newRow("4") << 4 << "6 = 5+1 или 10-4";
    QTest::newRow("5") << 5 << "7 = 5+2 или 10-3";
    QTest::newRow("6") << 6 << "8 = 5+3 или 10-2";
    QTest::newRow("7") << 7 << "9 = 5+4 или 10-1";
    QTest::newRow("13") << 13 << "678";
    QTest::newRow("14") << 14 << "724";
    QTest::newRow("19") << 19 << "Ответ: 1402";
}
// clang-format on

void TestHelpWindow::verbatimLines()
{
    QFETCH(int, line);
    QFETCH(QString, text);
    // The rows number lines from 1, the list from 0.
    QCOMPARE(helpUi().Memo1->toPlainText().split(QLatin1Char('\n')).at(line - 1), text);
}

// The help is read without scrolling sideways: a line longer than the box is
// wide goes on below, word by word.
void TestHelpWindow::longLinesWrapInTheBox()
{
    helpWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(helpWindow()));
    QPlainTextEdit *memo = helpUi().Memo1;
    const int width = memo->viewport()->width();
    const QFontMetrics metrics(memo->font());
    int longest = 0;
    for (const QString &line : memo->toPlainText().split(QLatin1Char('\n')))
        longest = qMax(longest, metrics.horizontalAdvance(line));
    // Guards the test itself: if every line fitted, the checks below would pass without any
    // wrapping.
    QVERIFY2(longest > width, "no line is longer than the box: nothing to wrap");

    QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);
    QTextDocument *doc = memo->document();
    int lines = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Lays the block out if the view has not yet.
        doc->documentLayout()->blockBoundingRect(block);
        lines += block.layout()->lineCount();
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            QVERIFY2(block.layout()->lineAt(i).naturalTextWidth() <= width,
                     qPrintable(QStringLiteral("line %1 reaches past the box").arg(block.blockNumber() + 1)));
    }
    // An unwrapped paragraph, even an empty one, counts as one line. 30 paragraphs with a single
    // one wrapped in two give 31, so equality would mean nothing wrapped.
    QVERIFY2(lines > doc->blockCount(),
             qPrintable(QStringLiteral("%1 lines for %2 paragraphs").arg(lines).arg(doc->blockCount())));
}

void TestHelpWindow::opensAndCloses()
{
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    QVERIFY(!helpWindow()->isVisible());
    QTest::mouseClick(mainUi().ButtonHelp, Qt::LeftButton);
    QVERIFY(helpWindow()->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(helpWindow()));
    // The main window stays usable while help is open.
    typeAnswer(QStringLiteral("7"));
    QCOMPARE(mainUi().LabelZ->text(), QStringLiteral("7"));
    QTest::mouseClick(helpUi().Button1, Qt::LeftButton);
    QVERIFY(!helpWindow()->isVisible());
    QTest::mouseClick(mainUi().ButtonHelp, Qt::LeftButton);
    QVERIFY(helpWindow()->isVisible());
    // The second closing goes past the button, as a window's own close control does, and must
    // leave the main window open.
    helpWindow()->close();
    QVERIFY(!helpWindow()->isVisible());
    QVERIFY(mainWindow()->isVisible());
}

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
