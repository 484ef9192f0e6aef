// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// "История" over a real history file: what it shows for its filters, the
// chart told in words, the export, the clearing that asks first, the review
// of the misses, its keys, and its place on small and scaled screens.

#include "HistoryFixture.h"
#include "HistoryWindow.h"
#include "ProgressChart.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace history;
using historytest::at;
using historytest::problem;

namespace {

// Builds one chart segment by hand, so the tests of averages and wording need no store. The ten
// problems match the least number a segment needs to count as the best.
SegmentRow segment(double secondsPerProblem, double errorShare = 0, QDate date = QDate(2026, 3, 1))
{
    SegmentRow s;
    s.date = date;
    s.problems = 10;
    s.secondsPerProblem = secondsPerProblem;
    s.errorShare = errorShare;
    return s;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so no
// row sees the history another one wrote. Functions ending in _data only fill the table for the
// test of the same name.
class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void trailingAverages_data();
    void trailingAverages();
    void chartInWords_data();
    void chartInWords();
    void showsTheHistoryForItsFilters();
    void exportsProblems_data();
    void exportsProblems();
    void clearingAsksFirst_data();
    void clearingAsksFirst();
    void reviewOfTheMisses();
    void keysAndAccessibleNames();
    void fitsTheScreen();

private:
    // Two days of practice: a run of three additions with a miss on the
    // first day, a run of five subtractions with two digits the next.
    void record();

    // Declared before the store, so that implicit destruction, which runs in reverse order, also
    // lets go of the store before the directory is removed.
    std::unique_ptr<QTemporaryDir> dir;
    historytest::ManualClock clock;
    std::unique_ptr<HistoryStore> store;
    // Counts calls of the callback handed to the window. init() sets it back to zero, so tests can
    // compare with exact numbers.
    int clicks = 0;
};

void TestHistoryWindow::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // The clock stands at the day of the second recorded run. The export test expects this date in
    // the suggested file name, and the week filter counts back from it.
    clock.now = at(QDate(2026, 3, 10), 18);
    HistoryStore::Options options;
    options.path = QFile::encodeName(dir->filePath(QStringLiteral("history.sqlite")));
    options.clock = clock.clock();
    store = std::make_unique<HistoryStore>(options);
    clicks = 0;
}

void TestHistoryWindow::cleanup()
{
    // The store goes first: its database file lies in the temporary directory, and some platforms
    // refuse to delete a file that is still open.
    store.reset();
    dir.reset();
}

void TestHistoryWindow::record()
{
    // Problems recorded from here on belong to this run, until the next beginRun(). The order of
    // the calls is what makes two runs out of eight problems.
    store->beginRun(at(QDate(2026, 3, 9), 10).toMSecsSinceEpoch());
    // The only miss in the data: 45 was typed for 12 + 34 before the right answer. The tests of
    // the hard problems, the error share and the review all depend on it.
    QVERIFY(store->record(problem(at(QDate(2026, 3, 9), 10, 1), 12, 34, 4000, {45}, 1, 2)));
    QVERIFY(store->record(problem(at(QDate(2026, 3, 9), 10, 2), 21, 13, 2000, {}, 1, 2)));
    QVERIFY(store->record(problem(at(QDate(2026, 3, 9), 10, 3), 50, 17, 3000, {}, 1, 2)));
    store->beginRun(at(QDate(2026, 3, 10), 10).toMSecsSinceEpoch());
    // The pairs run from 90 − 10 to 86 − 14, all different, so the table of hard problems gets
    // five rows from this run and none is merged with another.
    for (int i = 0; i < 5; ++i)
        QVERIFY(store->record(problem(at(QDate(2026, 3, 10), 10, i), 90 - i, 10 + i, 6000, {}, 2, 2)));
}

// clang-format off
void TestHistoryWindow::trailingAverages_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("window");
    QTest::addColumn<QList<double>>("expected");
    QTest::newRow("none") << QList<double>{} << 10 << QList<double>{};
    // While fewer values than the window exist, the average is over those there are: 4/1 = 4,
    // (4+2)/2 = 3, (4+2+3)/3 = 3.
    QTest::newRow("fewer than the window") << QList<double>{4, 2, 3} << 10 << QList<double>{4, 3, 3};
    // From the third value on the oldest drops out: 4, (4+2)/2 = 3, (2+6)/2 = 4, (6+8)/2 = 7.
    QTest::newRow("the window slides") << QList<double>{4, 2, 6, 8} << 2 << QList<double>{4, 3, 4, 7};
}
// clang-format on

void TestHistoryWindow::trailingAverages()
{
    QFETCH(QList<double>, values);
    QFETCH(int, window);
    QFETCH(QList<double>, expected);
    QList<SegmentRow> segments;
    for (const double v : values)
        segments.append(segment(v));
    // The namespace is spelled out because inside this member function the plain name would find
    // the test method itself, which hides the free function.
    QCOMPARE(history::trailingAverages(segments, window), expected);
}

// clang-format off
void TestHistoryWindow::chartInWords_data()
{
    // Seconds per problem of each segment, the best of at least ten problems
    // (0: none yet), the share of errors, and what the words must say.
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("best");
    QTest::addColumn<double>("errorShare");
    QTest::addColumn<QStringList>("says");

    QTest::newRow("nothing yet") << QList<double>{} << 0.0 << 0.0
                                 << QStringList{QStringLiteral("Пока нет решённых примеров.")};
    // A best of 0 must be told as "none yet", not as a time of zero seconds, and a share of 0.25
    // must come out as 25,0 %.
    QTest::newRow("one segment, no best yet") << QList<double>{5.0} << 0.0 << 0.25
        << QStringList{QStringLiteral("Отрезков: 1."), QStringLiteral("Последний: 5,0 с на пример."),
                       QStringLiteral("Лучшего отрезка ещё нет"), QStringLiteral("Доля ошибок: 25,0 %.")};
    // The latest half is set against the half before it: 4 and 4 average 4,0, 6 and 6 average 6,0,
    // and (6 − 4) / 6 gives 33,3 %.
    QTest::newRow("faster") << QList<double>{6, 6, 4, 4} << 4.0 << 0.1
        << QStringList{QStringLiteral("В среднем за последние 2: 4,0 с, за 2 до них: 6,0 с — быстрее на 33,3 %."),
                       QStringLiteral("Лучший отрезок: 4,0 с на пример, 1 марта 2026.")};
    // With two segments each half is a single one. The change is measured against the earlier
    // half: (5 − 4) / 4 = 25 %.
    QTest::newRow("slower") << QList<double>{4, 5} << 4.0 << 0.0
        << QStringList{QStringLiteral("за 1 до них: 4,0 с — медленнее на 25,0 %.")};
    QTest::newRow("the same") << QList<double>{3, 3} << 3.0 << 0.0
        << QStringList{QStringLiteral("— без изменений.")};
}
// clang-format on

void TestHistoryWindow::chartInWords()
{
    QFETCH(QList<double>, values);
    QFETCH(double, best);
    QFETCH(double, errorShare);
    QFETCH(QStringList, says);
    QList<SegmentRow> segments;
    for (const double v : values)
        segments.append(segment(v));
    // The summary is filled in independently of the segments, since the words take the best and
    // the error share from it. The date is set even where the best is 0, and the text must still
    // say that there is no best.
    Summary summary;
    summary.bestSecondsPerProblem = best;
    summary.bestDate = QDate(2026, 3, 1);
    summary.errorShare = errorShare;
    const QString words = chartDescription(segments, summary);
    // Only fragments are looked for, so a row can check one sentence without fixing the rest; on
    // failure the whole text is printed.
    for (const QString &part : says)
        QVERIFY2(words.contains(part), qPrintable(words));

    // The chart tells the same words to screen readers.
    ProgressChart chart;
    chart.setData(segments, summary);
    QCOMPARE(chart.accessibleDescription(), words);
}

void TestHistoryWindow::showsTheHistoryForItsFilters()
{
    record();
    // The window works on the store of the fixture. Being local, it is gone before cleanup()
    // destroys that store.
    HistoryWindow window(*store, [this] { ++clicks; });
    // The drill is at subtraction with two digits: the window opens there.
    window.setDrillSettings(2, 2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The widgets are found by object name, and findChild() gives null for a name that does not
    // exist. Renaming one in the window means renaming it here too.
    auto *operation = window.findChild<QComboBox *>(QStringLiteral("OperationFilter"));
    auto *digits = window.findChild<QComboBox *>(QStringLiteral("DigitsFilter"));
    auto *period = window.findChild<QComboBox *>(QStringLiteral("PeriodFilter"));
    QCOMPARE(operation->currentText(), QStringLiteral("Вычитание (−)"));
    QCOMPARE(digits->currentText(), QStringLiteral("2"));
    QCOMPARE(period->currentText(), QStringLiteral("Всё время"));
    // Only the subtraction run passes the filters, so the additions and their miss must not show
    // up in the counts.
    QVERIFY2(window.summaryText().startsWith(QStringLiteral("Занятий: 1 · примеров: 5 · ошибок: 0 (0,0 %)")),
             qPrintable(window.summaryText()));
    QCOMPARE(window.runsModel()->rowCount(), 1);
    QCOMPARE(window.chart()->segments().size(), 1);
    // The tables out of sight are read when their tab is chosen.
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("Tables"));
    QCOMPARE(window.hardModel()->rowCount(), 0);
    tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("HardTab")));
    // All five are listed though none was missed: the table ranks the problems practised and does
    // not leave out those answered right.
    QCOMPARE(window.hardModel()->rowCount(), 5);

    // All operations: both runs, the miss first among the hard problems.
    operation->setCurrentIndex(0);
    // Qt emits activated() only when the user chooses an item, not on setCurrentIndex(). The test
    // therefore sends it by hand, after the index is already in place.
    emit operation->activated(0);
    // Exactly one also shows that opening the window, taking over the drill settings and switching
    // the tab did not call the callback.
    QCOMPARE(clicks, 1);
    // The share is taken over all answers given, not over problems: eight right and one wrong make
    // 1/9 = 11,1 %, whereas 1/8 would be 12,5 %.
    QVERIFY2(window.summaryText().startsWith(QStringLiteral("Занятий: 2 · примеров: 8 · ошибок: 1 (11,1 %)")),
             qPrintable(window.summaryText()));
    // The tab of hard problems is still the current one, so its model follows the change of filter
    // at once: 3 + 5 = 8 rows.
    QCOMPARE(window.hardModel()->rowCount(), 8);
    tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("GridTab")));
    QCOMPARE(window.gridModel()->rowCount(), 2);
    // The table of runs was out of sight when the filter changed. Coming back to its tab must
    // bring both runs, not the single row read earlier.
    tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("RunsTab")));
    QCOMPARE(window.runsModel()->rowCount(), 2);
    // The miss took 4 seconds and the subtractions 6 each, so a first place for 12 + 34 shows that
    // a miss weighs more here than a slow answer.
    const QString first = window.hardModel()->index(0, 0).data().toString();
    QVERIFY2(first.contains(QStringLiteral("12 + 34")), qPrintable(first));
    QVERIFY(window.chart()->accessibleDescription().contains(QStringLiteral("Отрезков: 2.")));

    // A week back from the 10th takes in both days; the columns sort.
    period->setCurrentIndex(0);
    emit period->activated(0);
    QCOMPARE(window.runsModel()->rowCount(), 2);
    auto *runsView = window.findChild<QTableView *>(QStringLiteral("RunsView"));
    QVERIFY(runsView->isSortingEnabled());
}

// clang-format off
void TestHistoryWindow::exportsProblems_data()
{
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<int>("rows");
    // The filters stand at subtraction with two digits in both rows of this table; here they limit
    // the export to the five problems of the second run.
    QTest::newRow("the problems the filters show") << true << 5;
    // With the same filters set, all eight problems must be written, the additions included.
    QTest::newRow("the whole history") << false << 8;
}
// clang-format on

void TestHistoryWindow::exportsProblems()
{
    QFETCH(bool, filtered);
    QFETCH(int, rows);
    record();
    HistoryWindow window(*store, {});
    window.setDrillSettings(2, 2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString path = dir->filePath(QStringLiteral("out.csv"));
    QString suggested;
    // Stands in for the file dialog, which would wait for a user. It receives the suggested path
    // and returns the one to write to.
    window.setSavePathAsker([&](const QString &s) {
        suggested = s;
        return path;
    });
    window.exportProblems(filtered);
    QVERIFY(suggested.endsWith(QStringLiteral("tsifrolov-2026-03-10.csv")));
    const QByteArray csv = historytest::readBytes(path);
    // Every line ends with CRLF, the last one too, and the header adds one: 6 for five problems, 9
    // for eight.
    QCOMPARE(csv.count("\r\n"), rows + 1);
    QVERIFY2(window.noticeText().contains(QStringLiteral("Сохранено примеров: %1").arg(rows)),
             qPrintable(window.noticeText()));

    // A place that cannot be written is said, and no file appears.
    const QString nowhere = dir->filePath(QStringLiteral("missing/out.csv"));
    window.setSavePathAsker([&](const QString &) { return nowhere; });
    // Queued before the export starts, because the message box holds up exportProblems() until it
    // is answered. The timer fires inside the event loop of the box and presses OK there.
    QTimer::singleShot(0, [] {
        // The list of top-level widgets also holds hidden ones, hence the check for visibility.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                QCOMPARE(box->windowTitle(), QStringLiteral("CSV не сохранён"));
                QVERIFY(box->text().contains(QStringLiteral("out.csv")));
                box->button(QMessageBox::Ok)->click();
            }
    });
    window.exportProblems(filtered);
    QVERIFY(!QFile::exists(nowhere));

    // An empty answer cancels.
    QFile::remove(path);
    window.setSavePathAsker([](const QString &) { return QString(); });
    window.exportProblems(filtered);
    QVERIFY(!QFile::exists(path));
}

// clang-format off
void TestHistoryWindow::clearingAsksFirst_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("cancelled") << false;
    QTest::newRow("confirmed") << true;
}
// clang-format on

void TestHistoryWindow::clearingAsksFirst()
{
    QFETCH(bool, confirmed);
    record();
    HistoryWindow window(*store, {});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int asked = 0;
    // Replaces the question to the user with a fixed answer and counts how often it is put.
    window.setClearConfirmation([&] {
        ++asked;
        return confirmed;
    });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("ClearButton")), Qt::LeftButton);
    QCOMPARE(asked, 1);
    // An empty filter reads the whole history, so this checks the store itself; the next line
    // checks that the window shows the same state.
    QCOMPARE(store->problems({}).size(), confirmed ? 0 : 8);
    QCOMPARE(window.runsModel()->rowCount(), confirmed ? 0 : 2);
}

void TestHistoryWindow::reviewOfTheMisses()
{
    HistoryWindow window(*store, {});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *review = window.findChild<QPushButton *>(QStringLiteral("ReviewButton"));
    // Nothing missed yet: nothing to review.
    QVERIFY(!review->isEnabled());
    window.close();

    // Written straight to the store while the window is closed. The window is not told, so it has
    // to read the history again when shown for the button to become enabled.
    record();
    window.show();
    QVERIFY(review->isEnabled());
    // The spy must exist before the click, as it records only signals emitted during its lifetime.
    QSignalSpy requested(&window, &HistoryWindow::reviewRequested);
    QTest::mouseClick(review, Qt::LeftButton);
    QCOMPARE(requested.size(), 1);
    // The list travels as a QVariant. Unpacking a different type would give an empty list, which
    // the size check below catches.
    const auto problems = requested.first().first().value<QList<ReviewProblem>>();
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().x, 12);
    // The review gets the right answer, 12 + 34 = 46, not the 45 that was typed.
    QCOMPARE(problems.first().result, 46);
    // Asking for the review also takes the history window off the screen.
    QVERIFY(!window.isVisible());
}

void TestHistoryWindow::keysAndAccessibleNames()
{
    HistoryWindow window(*store, [this] { ++clicks; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("История"));
    // Every control a screen reader reaches says what it is.
    for (const char *name : {"OperationFilter", "DigitsFilter", "PeriodFilter", "RunsView", "HardView",
                             "GridView", "Chart", "SummaryLabel"}) {
        const QWidget *w = window.findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(w, name);
        // The query takes a non-const QObject, though the widget is only read here.
        const QAccessibleInterface *a = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w));
        QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), name);
    }
    // Each filter is named by its label as well, and reached by its letter.
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("OperationLabel"))->buddy(),
             window.findChild<QWidget *>(QStringLiteral("OperationFilter")));
    // The key goes to the window itself, not to a focused control. Closing this way calls the
    // callback once, like a choice made by mouse.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QCOMPARE(clicks, 1);
}

void TestHistoryWindow::fitsTheScreen()
{
    // Wherever the suite runs (a large screen, a small one, 150 % or 200 %),
    // the window opens inside the available area, at no less than the size
    // its layout needs, and no button's caption is cut.
    record();
    HistoryWindow window(*store, {});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The available area leaves out task bars and docks, and the frame geometry below includes the
    // title bar, so neither may push the window over the edge.
    const QRect area = window.screen()->availableGeometry();
    QVERIFY2(area.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(window.frameGeometry().x())
                                                                   .arg(window.frameGeometry().y())
                                                                   .arg(window.frameGeometry().width())
                                                                   .arg(window.frameGeometry().height())));
    // expandedTo() takes the larger width and the larger height, so the sizes are equal only if
    // the window is no smaller than the hint in both. For example, 800×600 against a hint of
    // 700×650 would give 800×650 and fail.
    QCOMPARE(window.size().expandedTo(window.minimumSizeHint()), window.size());
    for (const QPushButton *button : window.findChildren<QPushButton *>())
        QVERIFY2(button->width() >= button->minimumSizeHint().width(), qPrintable(button->text()));
}

// Provides main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
