// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryWindow.h"

#include "FormAccess.h"
#include "FormLook.h"

#include <QAccessible>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace history {

namespace {

// The shared set-up of the three tables. The view does not own its model; the window does, as the
// model's parent.
void prepare(QTableView *view, HistoryTableModel *model)
{
    view->setModel(model);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Columns fit the rows in sight and a few more, not every row of a
    // history of years, which would be measured each time it is shown.
    view->horizontalHeader()->setResizeContentsPrecision(64);
    view->horizontalHeader()->setStretchLastSection(true);
    // No column is sorted until the user asks; the rows come in the store's
    // order (the newest runs, the worst problems first).
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

} // namespace

QString summaryLine(const Summary &s)
{
    // Without problems every figure is 0, and a line of zeros would look like a result.
    if (s.problems == 0)
        return QStringLiteral("Здесь пока ничего нет: решённые примеры появятся здесь сами.");
    QStringList parts;
    parts << QStringLiteral("Занятий: %1").arg(s.runs);
    parts << QStringLiteral("примеров: %1").arg(s.problems);
    parts << QStringLiteral("ошибок: %1 (%2)").arg(s.errors).arg(shareText(s.errorShare));
    parts << QStringLiteral("секунд на пример: %1, за последние 10 отрезков: %2")
                 .arg(secondsText(s.secondsPerProblem), secondsText(s.secondsPerProblemLast10Segments));
    // 0 means that no segment has 10 problems yet. The date is null then, so the line states the
    // condition instead.
    if (s.bestSecondsPerProblem > 0)
        parts << QStringLiteral("лучший отрезок: %1 с (%2)")
                     .arg(secondsText(s.bestSecondsPerProblem),
                          s.bestDate.toString(QStringLiteral("dd.MM.yyyy")));
    else
        parts << QStringLiteral("лучший отрезок: от 10 примеров");
    parts << QStringLiteral("дней подряд: %1").arg(s.daysInARow);
    return parts.join(QStringLiteral(" · "));
}

// The store cannot be copied, so the window works on the caller's own, which must outlive it. The
// click may be empty and is tested before each use. Nothing is read from the store here; the first
// reading comes with showEvent().
HistoryWindow::HistoryWindow(HistoryStore &historyStore, std::function<void()> click, QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , store(historyStore)
    , playClick(std::move(click))
{
    // Creates the form's widgets, which everything below uses, so it must come first.
    setupUi(this);
    // On a screen too small for the window, its content scrolls instead of
    // being squeezed past what the tables and buttons need.
    Scroll->setFocusPolicy(Qt::NoFocus);
    formlook::applyDesignedFonts(this);
    formlook::fitToScreen(this);
    formlook::exposeWindow(this, QAccessible::Dialog);

    runs = new HistoryTableModel(this);
    hard = new HistoryTableModel(this);
    grid = new HistoryTableModel(this);
    prepare(RunsView, runs);
    prepare(HardView, hard);
    prepare(GridView, grid);
    // Index 2 is the whole history, as filter() maps it. It is set only here, so a period chosen
    // by the user stays for later openings, unlike the operation and digits, which showEvent()
    // sets anew.
    PeriodFilter->setCurrentIndex(2);

    exportMenu = new QMenu(this);
    exportMenu->addAction(QStringLiteral("Примеры по выбранным условиям…"), this,
                          [this] { exportProblems(true); });
    exportMenu->addAction(QStringLiteral("Всю историю…"), this, [this] { exportProblems(false); });
    ExportButton->setMenu(exportMenu);

    // activated comes only from the user's choice, not from setCurrentIndex(). So the presets in
    // showEvent() neither play the click nor read the store once per box.
    for (QComboBox *box : {OperationFilter, DigitsFilter, PeriodFilter})
        connect(box, &QComboBox::activated, this, [this] {
            if (playClick)
                playClick();
            refresh();
        });
    // Going back to a tab already read costs no query: loadVisibleTable() returns at once when the
    // table is not stale.
    connect(Tables, &QTabWidget::currentChanged, this, &HistoryWindow::loadVisibleTable);
    connect(ReviewButton, &QPushButton::clicked, this, &HistoryWindow::startReview);
    connect(ClearButton, &QPushButton::clicked, this, &HistoryWindow::clearHistory);
    connect(CloseButton, &QPushButton::clicked, this, [this] {
        close();
        if (playClick)
            playClick();
    });
}

HistoryWindow::~HistoryWindow() = default;

// Only remembers the values. They reach the filters at the next opening, so a window already open
// keeps what it shows.
void HistoryWindow::setDrillSettings(int operation, int digits)
{
    drillOperation = operation;
    drillDigits = digits;
}

// The function given replaces the file dialog. It receives the suggested path and returns the one
// to write; an empty result cancels the export.
void HistoryWindow::setSavePathAsker(AskPath ask)
{
    askPath = std::move(ask);
}

// The function given replaces the question in clearHistory(); true means delete.
void HistoryWindow::setClearConfirmation(Confirm confirm)
{
    confirmClear = std::move(confirm);
}

// The box indexes are used directly as filter values, so the order of the items in the form
// matters: operation index 3 with digits index 2 asks for × with two digits, and 0 means all. A
// period index other than 0 or 1 gives the whole history.
Filter HistoryWindow::filter() const
{
    Filter f;
    f.operation = OperationFilter->currentIndex();
    f.digits = DigitsFilter->currentIndex();
    f.period = PeriodFilter->currentIndex() == 0   ? Period::Week
               : PeriodFilter->currentIndex() == 1 ? Period::Month
                                                   : Period::All;
    return f;
}

QString HistoryWindow::summaryText() const
{
    return SummaryLabel->text();
}

QString HistoryWindow::noticeText() const
{
    // isVisibleTo() asks whether the label would show if the window did, so this works before the
    // window is on the screen too. A hidden label's old text is not returned.
    return NoticeLabel->isVisibleTo(this) ? NoticeLabel->text() : QString();
}

const ProgressChart *HistoryWindow::chart() const
{
    return Chart;
}

// Reads again everything that depends on the filters or on the store's contents. It runs at each
// opening, after a filter choice and after clearing.
void HistoryWindow::refresh()
{
    const Filter f = filter();
    Overview overview = store.overview(f);
    SummaryLabel->setText(summaryLine(overview.summary));
    // The segments are moved into the chart; the summary is a separate member and stays whole.
    Chart->setData(std::move(overview.segments), overview.summary);
    // Only the table in sight is read now; the others when their tab is
    // chosen, so that a long history opens the window sooner.
    staleTables = {RunsView, HardView, GridView};
    loadVisibleTable();

    // The miss list takes no filter, so the button depends on the whole history, not on the rows
    // in sight.
    const bool anyMiss = !store.misses().isEmpty();
    ReviewButton->setEnabled(anyMiss);
    ReviewButton->setToolTip(anyMiss
                                 ? QStringLiteral("Дать в главном окне до 15 примеров, в которых были ошибки")
                                 : QStringLiteral("Примеров с ошибками нет: повторять нечего"));

    // Taken after the queries, because the store opens its file on first use and only then may
    // have something to report.
    const Notice &notice = store.notice();
    NoticeLabel->setVisible(notice.kind != Notice::Kind::None);
    NoticeLabel->setText(notice.text);
    NoticeLabel->setToolTip(notice.reason);
    NoticeLabel->setAccessibleDescription(notice.reason);
}

void HistoryWindow::loadVisibleTable()
{
    QTableView *view = RunsView;
    if (Tables->currentWidget() == HardTab)
        view = HardView;
    else if (Tables->currentWidget() == GridTab)
        view = GridView;
    // The view leaves the list as it is read, so each table is read at most once per refresh.
    if (!staleTables.removeOne(view))
        return;
    const Filter f = filter();
    if (view == RunsView)
        runs->setTable(runsTable(store.runs(f)));
    else if (view == HardView)
        hard->setTable(hardProblemsTable(store.hardProblems(f)));
    else
        grid->setTable(gridTable(store.grid(f)));
    // The new rows come in the store's order, so an arrow left from an earlier sort would be
    // untrue.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    // A spontaneous event comes from the window system, such as a minimised window being restored.
    // The user's filters must survive that, so only an opening by the program sets them.
    if (!event->spontaneous()) {
        // Each opening starts at the drill's settings: the history of what
        // is being practised now.
        OperationFilter->setCurrentIndex(qBound(0, drillOperation, 4));
        // Values out of range are brought to the nearest item: 9 digits would select 6. Both boxes
        // must be set before refresh(), which reads them.
        DigitsFilter->setCurrentIndex(qBound(0, drillDigits, 6));
        refresh();
    }
    QWidget::showEvent(event);
}

void HistoryWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape presses the close button, so both ways of closing share one path, sound included.
    if (event->matches(QKeySequence::Cancel)) {
        CloseButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Modal: the caller goes on only after the user has closed the message.
void HistoryWindow::say(const QString &title, const QString &text, bool failure)
{
    QMessageBox box(failure ? QMessageBox::Warning : QMessageBox::Information, title, text, QMessageBox::Ok,
                    this);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("ОК"));
    box.exec();
}

void HistoryWindow::exportProblems(bool filtered)
{
    if (playClick)
        playClick();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The date is the store's now(), so an injected clock also decides the suggested name. With no
    // documents folder known, the home folder is used.
    const QString suggested =
        QDir(folder.isEmpty() ? QDir::homePath() : folder)
            .filePath(QStringLiteral("tsifrolov-%1.csv").arg(store.now().date().toString(Qt::ISODate)));
    const QString path =
        askPath ? askPath(suggested)
                : QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить CSV"), suggested,
                                               QStringLiteral("Таблицы CSV (*.csv);;Все файлы (*)"));
    // Cancelled: nothing has been read from the store or written yet.
    if (path.isEmpty())
        return;
    // A default Filter stands for all operations, digits and periods. With no matching problems
    // the file still gets its header row.
    const HistoryTable table = problemsTable(store.problems(filtered ? filter() : Filter{}));
    const HistoryResult<> written = writeCsv(table, path);
    if (!written.ok()) {
        say(QStringLiteral("CSV не сохранён"),
            QStringLiteral("Файл %1 не записан.\nПричина: %2")
                .arg(QDir::toNativeSeparators(path), written.reason()),
            true);
        return;
    }
    // Said where the user looks, in the line above the summary, which a
    // later refresh gives back to the history's own notice.
    NoticeLabel->setText(QStringLiteral("Сохранено примеров: %1, в файл %2")
                             .arg(table.rows.size())
                             .arg(QDir::toNativeSeparators(path)));
    // Removes the reason of an earlier notice, which would not belong to this message.
    NoticeLabel->setToolTip({});
    NoticeLabel->setVisible(true);
}

void HistoryWindow::clearHistory()
{
    if (playClick)
        playClick();
    // The lambda is called on the spot, and only when no confirmation function is set; otherwise
    // no box is built.
    const bool go = confirmClear ? confirmClear() : [this] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Очистить историю"),
                        QStringLiteral("Удалить все записанные примеры? Это нельзя отменить."),
                        QMessageBox::NoButton, this);
        QPushButton *remove = box.addButton(QStringLiteral("Удалить"), QMessageBox::DestructiveRole);
        QPushButton *keep = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
        // Enter and Escape both choose to keep the history, so deleting takes a deliberate press
        // of the other button.
        box.setDefaultButton(keep);
        box.setEscapeButton(keep);
        box.exec();
        return box.clickedButton() == remove;
    }();
    if (!go)
        return;
    // The notice is read before refresh(), whose queries may change it. The refresh runs after a
    // failure as well, so the window shows what the store really holds.
    if (!store.clear())
        say(QStringLiteral("История не очищена"),
            store.notice().text + QLatin1Char('\n') + store.notice().reason, true);
    refresh();
}

void HistoryWindow::startReview()
{
    if (playClick)
        playClick();
    // Seeded anew from the system each time, so repeated reviews of the same misses can differ in
    // choice and order.
    QRandomGenerator random(QRandomGenerator::system()->generate());
    const QList<ReviewProblem> problems = store.reviewProblems(random, 15);
    // The button reflects the last refresh, and the list may have emptied since, for instance
    // through another copy of the program. The window then stays open.
    if (problems.isEmpty())
        return;
    // Sent before closing, so directly connected receivers run while the window is still open.
    emit reviewRequested(problems);
    close();
}

} // namespace history
