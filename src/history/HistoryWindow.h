// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// "История": what the history holds, for the filters chosen (operation,
// digits, a week, a month or all of it), as a summary line, a chart and
// sortable tables; the export of the problems to CSV, the clearing of the
// history, and the start of a review of the misses, which the main window
// runs. It is a dialog of the main window's, like the help, and reads the
// store each time it is shown or a filter changes; it never writes but to
// clear.
#pragma once

#include "HistoryStore.h"
#include "HistoryTables.h"
#include "ui_HistoryWindow.h"

#include <QWidget>

#include <functional>

class QMenu;

namespace history {

class HistoryWindow : public QWidget, private Ui::HistoryWindow
{
    Q_OBJECT

public:
    // `playClick` sounds the click for the window's buttons, as every
    // window's buttons click.
    HistoryWindow(HistoryStore &store, std::function<void()> playClick, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // The filters start at the drill's settings each time the window opens.
    void setDrillSettings(int operation, int digits);

    // Where "Сохранить CSV…" writes: asked with a file dialog unless a test
    // gives its own; an empty answer cancels.
    using AskPath = std::function<QString(const QString &suggested)>;
    void setSavePathAsker(AskPath ask);
    // Whether "Очистить историю…" may go ahead: asked with a question
    // unless a test gives its own.
    using Confirm = std::function<bool()>;
    void setClearConfirmation(Confirm confirm);

    Filter filter() const;
    // Reads the store again for the filters.
    void refresh();

    // What the window shows, for tests and screen readers alike.
    QString summaryText() const;
    QString noticeText() const;
    const ProgressChart *chart() const;
    const HistoryTableModel *runsModel() const { return runs; }
    const HistoryTableModel *hardModel() const { return hard; }
    const HistoryTableModel *gridModel() const { return grid; }

    // What "Сохранить CSV…" offers: the problems the filters show, or all.
    void exportProblems(bool filtered);
    void clearHistory();
    void startReview();

signals:
    // "Повторить ошибки": up to 15 problems of the miss list, shuffled.
    void reviewRequested(const QList<history::ReviewProblem> &problems);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void say(const QString &title, const QString &text, bool failure);
    void loadVisibleTable();

    HistoryStore &store;
    const std::function<void()> playClick;
    AskPath askPath;
    Confirm confirmClear;
    HistoryTableModel *runs = nullptr;
    HistoryTableModel *hard = nullptr;
    HistoryTableModel *grid = nullptr;
    QMenu *exportMenu = nullptr;
    // Tables not read since the filters last changed.
    QList<QTableView *> staleTables;
    int drillOperation = 0;
    int drillDigits = 0;
};

// The summary line: runs, problems, errors and their share, seconds per
// problem in all and over the last 10 segments, the best with its date, days
// in a row.
QString summaryLine(const Summary &summary);

} // namespace history
