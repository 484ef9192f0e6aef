// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The history's tables as the window shows and exports them: columns with
// Russian headers and rows of plain values (numbers stay numbers, so that a
// column sorts by value, not by its text), a table model over them for a
// QTableView, and the CSV file.
//
// CSV (RFC 4180): UTF-8 without a byte order mark, a header row, CRLF at the
// end of every row, fields separated by ","; a field with a comma, a double
// quote, CR or LF is put in double quotes, and its quotes doubled. Numbers
// are written with a "." (seconds with one decimal, shares as percent with
// one decimal), dates as YYYY-MM-DD, moments as YYYY-MM-DD HH:MM:SS in local
// time.
#pragma once

#include "HistoryStore.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

namespace history {

struct HistoryTable
{
    enum class Kind {
        Text,
        Integer,
        Seconds, // double
        Share, // double, a fraction; shown as percent
        Date, // QDate
        DateTime, // QDateTime
    };
    struct Column
    {
        QString header;
        Kind kind = Kind::Text;
    };
    QList<Column> columns;
    QList<QVariantList> rows;
};

// "+", "−", "×", "÷"; "разные" for 0 (a review's mixed segment).
QString operationSign(int operation);
// "12 × 34"
QString problemText(int operation, qint64 x, qint64 y);

HistoryTable segmentsTable(const QList<SegmentRow> &rows);
HistoryTable runsTable(const QList<RunRow> &rows);
HistoryTable hardProblemsTable(const QList<HardProblem> &rows);
HistoryTable gridTable(const QList<GridCell> &rows);
// Every recorded field, for the export of all rows.
HistoryTable problemsTable(const QList<ProblemRecord> &rows);

// Seconds with one decimal and a share as percent, as the window shows them
// everywhere (tables, summary, chart): "4,2" and "12,5 %".
QString secondsText(double seconds);
QString shareText(double fraction);

// A cell as the window shows it (Russian decimal comma) and as CSV has it.
QString displayText(const QVariant &value, HistoryTable::Kind kind);
QString csvText(const QVariant &value, HistoryTable::Kind kind);

QByteArray csvBytes(const HistoryTable &table);
// Written through a temporary file beside it and renamed over the target,
// so a failure leaves the old file (or none) and says why.
HistoryResult<> writeCsv(const HistoryTable &table, const QString &path);

class HistoryTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit HistoryTableModel(QObject *parent = nullptr);

    void setTable(HistoryTable table);
    // In the order the view shows it: what "export the rows shown" writes.
    const HistoryTable &table() const { return table_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // DisplayRole: the text; EditRole: the value, by which sort() orders.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    HistoryTable table_;
};

} // namespace history
