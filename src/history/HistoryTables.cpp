// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HistoryTables.h"

#include <QSaveFile>

#include <algorithm>

namespace history {

namespace {

using Kind = HistoryTable::Kind;

// Joins the answers with ", " for reading, not in the stored form "12,15". 12 and 15 give "12,
// 15", and the comma makes csvField() quote that field in the export. An empty list gives an empty
// text.
QString wrongText(const QList<qint64> &answers)
{
    QStringList parts;
    for (qint64 a : answers)
        parts.append(QString::number(a));
    return parts.join(QStringLiteral(", "));
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("да") : QStringLiteral("нет");
}

// Percent with one decimal, "." as the separator.
QString percent(double fraction)
{
    // 0.125 gives "12.5". The percent sign is left to shareText(), so a CSV cell holds the bare
    // number.
    return QString::number(fraction * 100.0, 'f', 1);
}

} // namespace

// The text for an operation code. Every value outside 1 to 4, not only 0, comes out as "разные".
// The minus is the typographic sign, not the ASCII hyphen, and goes into the CSV as it is.
QString operationSign(int operation)
{
    switch (operation) {
    case 1:
        return QStringLiteral("+");
    case 2:
        return QStringLiteral("−");
    case 3:
        return QStringLiteral("×");
    case 4:
        return QStringLiteral("÷");
    default:
        return QStringLiteral("разные");
    }
}

QString problemText(int operation, qint64 x, qint64 y)
{
    // Each arg() fills the lowest marker still left, so the calls must come in the order x, sign,
    // y.
    return QStringLiteral("%1 %2 %3").arg(x).arg(operationSign(operation)).arg(y);
}

// Cells belong to columns by position alone, here and in the other table builders. A column added
// or moved in the header list needs the same change in the row below it, or values are formatted
// and sorted by the wrong kind.
HistoryTable segmentsTable(const QList<SegmentRow> &rows)
{
    HistoryTable t;
    t.columns = {
        {QStringLiteral("Дата"), Kind::Date},        {QStringLiteral("Действие"), Kind::Text},
        {QStringLiteral("Разрядов"), Kind::Integer}, {QStringLiteral("Примеров"), Kind::Integer},
        {QStringLiteral("Ошибок"), Kind::Integer},   {QStringLiteral("Секунд на пример"), Kind::Seconds},
        {QStringLiteral("Доля ошибок"), Kind::Share}};
    for (const SegmentRow &r : rows)
        t.rows.append({r.date, operationSign(r.operation), r.digits, r.problems, r.errors,
                       r.secondsPerProblem, r.errorShare});
    return t;
}

// One row per run. The review flag becomes a word, so its column is Text and sorts as words; the
// start is already local time and goes in unchanged.
HistoryTable runsTable(const QList<RunRow> &rows)
{
    HistoryTable t;
    t.columns = {
        {QStringLiteral("Начало"), Kind::DateTime},  {QStringLiteral("Повторение ошибок"), Kind::Text},
        {QStringLiteral("Отрезков"), Kind::Integer}, {QStringLiteral("Примеров"), Kind::Integer},
        {QStringLiteral("Ошибок"), Kind::Integer},   {QStringLiteral("Секунд на пример"), Kind::Seconds},
        {QStringLiteral("Доля ошибок"), Kind::Share}};
    for (const RunRow &r : rows)
        t.rows.append({r.started, yesNo(r.review), r.segments, r.problems, r.errors, r.secondsPerProblem,
                       r.errorShare});
    return t;
}

// The operands and the sign are folded into one text cell, so the first column sorts as text and
// not by the numbers in it. The answer stays a number and sorts by value.
HistoryTable hardProblemsTable(const QList<HardProblem> &rows)
{
    HistoryTable t;
    t.columns = {{QStringLiteral("Пример"), Kind::Text},
                 {QStringLiteral("Ответ"), Kind::Integer},
                 {QStringLiteral("Неверные ответы"), Kind::Text},
                 {QStringLiteral("Секунд"), Kind::Seconds},
                 {QStringLiteral("Дата"), Kind::Date}};
    for (const HardProblem &r : rows)
        t.rows.append(
            {problemText(r.operation, r.x, r.y), r.result, wrongText(r.wrongAnswers), r.seconds, r.date});
    return t;
}

// One row per pair of operation and digits. The number of errors is not a column here; the share
// stands for it.
HistoryTable gridTable(const QList<GridCell> &rows)
{
    HistoryTable t;
    t.columns = {{QStringLiteral("Действие"), Kind::Text},
                 {QStringLiteral("Разрядов"), Kind::Integer},
                 {QStringLiteral("Примеров"), Kind::Integer},
                 {QStringLiteral("Доля ошибок"), Kind::Share},
                 {QStringLiteral("Секунд на пример"), Kind::Seconds}};
    for (const GridCell &c : rows)
        t.rows.append({operationSign(c.operation), c.digits, c.problems, c.errorShare, c.secondsPerProblem});
    return t;
}

HistoryTable problemsTable(const QList<ProblemRecord> &rows)
{
    HistoryTable t;
    t.columns = {{QStringLiteral("Время"), Kind::DateTime},
                 {QStringLiteral("Дата"), Kind::Date},
                 {QStringLiteral("Занятие"), Kind::Integer},
                 {QStringLiteral("Отрезок"), Kind::Integer},
                 {QStringLiteral("Повторение ошибок"), Kind::Text},
                 {QStringLiteral("Действие"), Kind::Text},
                 {QStringLiteral("Разрядов"), Kind::Integer},
                 {QStringLiteral("Первое число"), Kind::Integer},
                 {QStringLiteral("Второе число"), Kind::Integer},
                 {QStringLiteral("Ответ"), Kind::Integer},
                 {QStringLiteral("Неверные ответы"), Kind::Text},
                 {QStringLiteral("До первого ответа, мс"), Kind::Integer},
                 {QStringLiteral("До верного ответа, мс"), Kind::Integer},
                 {QStringLiteral("Скрытие через, с"), Kind::Integer},
                 {QStringLiteral("Нажатий «Показать числа»"), Kind::Integer}};
    // The moment is converted to local time now, while the date is the one stored with the record.
    // If the time zone has changed since, the two columns can show different days.
    for (const ProblemRecord &p : rows)
        t.rows.append({QDateTime::fromMSecsSinceEpoch(p.answeredMs).toLocalTime(), p.localDate, p.runId,
                       p.segment, yesNo(p.review), operationSign(p.operation), p.digits, p.x, p.y, p.result,
                       wrongText(p.wrongAnswers), p.msToFirstAnswer, p.msToRightAnswer, p.hideDelaySeconds,
                       p.showNumbersPresses});
    return t;
}

// The column's kind, not the type inside the QVariant, decides the format. A null value therefore
// gives an empty text for Text and the dates, but "0" for Integer and "0.0" for Seconds and Share.
// QString::number() ignores the locale, so the separator is "." on every system.
QString csvText(const QVariant &value, Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return value.toString();
    case Kind::Integer:
        return QString::number(value.toLongLong());
    case Kind::Seconds:
        return QString::number(value.toDouble(), 'f', 1);
    case Kind::Share:
        return percent(value.toDouble());
    case Kind::Date:
        return value.toDate().toString(Qt::ISODate);
    case Kind::DateTime:
        // Nothing is converted here: the value must already be in local time, as the table
        // builders supply it.
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return {};
}

QString secondsText(double seconds)
{
    return csvText(seconds, Kind::Seconds).replace(QLatin1Char('.'), QLatin1Char(','));
}

// 0.125 becomes "12.5" in csvText() and "12,5 %" here.
QString shareText(double fraction)
{
    return csvText(fraction, Kind::Share).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" %");
}

// Only the kinds that look different in the window have a case; Text and Integer read as in the
// CSV. Moments lose their seconds here, but sorting uses the full value, so rows that read the
// same may still be in order by second.
QString displayText(const QVariant &value, Kind kind)
{
    switch (kind) {
    case Kind::Seconds:
        return secondsText(value.toDouble());
    case Kind::Share:
        return shareText(value.toDouble());
    case Kind::Date:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case Kind::DateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    default:
        return csvText(value, kind);
    }
}

namespace {

// The test works on UTF-8 bytes: the four characters are ASCII, and no such byte occurs inside a
// multi-byte character, so Cyrillic text cannot trigger it.
QByteArray csvField(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') && !bytes.contains('\n'))
        return bytes;
    // Inner quotes are doubled before the outer ones are added; the other way round, the enclosing
    // quotes would be doubled too. a"b becomes "a""b".
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

} // namespace

QByteArray csvBytes(const HistoryTable &table)
{
    QByteArray out;
    const auto row = [&out](const QList<QByteArray> &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            // The comma goes before each field but the first, so no row ends in an empty extra
            // field.
            if (i > 0)
                out += ',';
            out += fields[i];
        }
        out += "\r\n";
    };
    QList<QByteArray> fields;
    for (const HistoryTable::Column &c : table.columns)
        fields.append(csvField(c.header));
    row(fields);
    for (const QVariantList &values : table.rows) {
        fields.clear();
        // Counts by the columns, not by the row's values: a short row is filled up with empty
        // fields and surplus values are dropped, so each line has as many fields as the header.
        for (qsizetype i = 0; i < table.columns.size(); ++i)
            fields.append(
                csvField(i < values.size() ? csvText(values[i], table.columns[i].kind) : QString()));
        row(fields);
    }
    return out;
}

// QSaveFile replaces the target only in commit(). Each earlier return destroys the file object
// uncommitted, which discards the temporary file and leaves the target alone.
HistoryResult<> writeCsv(const HistoryTable &table, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return HistoryFailure{path + QStringLiteral(": ") + file.errorString()};
    const QByteArray bytes = csvBytes(table);
    if (file.write(bytes) != bytes.size()) {
        // The reason is copied before cancelWriting(), so that call cannot alter what is reported.
        const QString why = file.errorString();
        file.cancelWriting();
        return HistoryFailure{path + QStringLiteral(": ") + why};
    }
    // Buffered data may reach the disk only now, so a full disk can first show here, after write()
    // has accepted every byte.
    if (!file.commit())
        return HistoryFailure{path + QStringLiteral(": ") + file.errorString()};
    return {};
}

// --- The model ---------------------------------------------------------------

HistoryTableModel::HistoryTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// The reset makes attached views drop their old indexes and read everything anew. No earlier sort
// is applied again: the rows stand in the order given.
void HistoryTableModel::setTable(HistoryTable table)
{
    beginResetModel();
    table_ = std::move(table);
    endResetModel();
}

int HistoryTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(table_.rows.size());
}

int HistoryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(table_.columns.size());
}

QVariant HistoryTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= table_.rows.size() || index.column() >= table_.columns.size())
        return {};
    const QVariantList &row = table_.rows[index.row()];
    // A row shorter than the header yields a null value, shown as displayText() formats it for the
    // column's kind.
    const QVariant value = index.column() < row.size() ? row[index.column()] : QVariant();
    const Kind kind = table_.columns[index.column()].kind;
    switch (role) {
    case Qt::DisplayRole:
        return displayText(value, kind);
    case Qt::EditRole:
        return value;
    case Qt::TextAlignmentRole:
        // A null value leaves text columns to the view's default alignment; numbers and dates are
        // set to the right.
        return kind == Kind::Text ? QVariant() : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers, other roles and sections out of range go to the base class.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0
        || section >= table_.columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return table_.columns[section].header;
}

// Reorders table_ itself instead of a proxy, so table() returns the rows as the view shows them.
void HistoryTableModel::sort(int column, Qt::SortOrder order)
{
    // Column -1, which a header uses for "no sort indicator", leaves the rows as they are.
    if (column < 0 || column >= table_.columns.size())
        return;
    const Kind kind = table_.columns[column].kind;
    // -1, 0, 1 by the column's value.
    const auto compare = [column, kind](const QVariantList &a, const QVariantList &b) {
        const QVariant &x = a[column];
        const QVariant &y = b[column];
        switch (kind) {
        case Kind::Text:
            // Words are ordered by the user's locale, not by character codes.
            return x.toString().localeAwareCompare(y.toString());
        case Kind::Integer:
            return x.toLongLong() < y.toLongLong() ? -1 : x.toLongLong() > y.toLongLong() ? 1 : 0;
        case Kind::Seconds:
        case Kind::Share:
            return x.toDouble() < y.toDouble() ? -1 : x.toDouble() > y.toDouble() ? 1 : 0;
        case Kind::Date:
            return x.toDate() < y.toDate() ? -1 : x.toDate() > y.toDate() ? 1 : 0;
        case Kind::DateTime:
            return x.toDateTime() < y.toDateTime() ? -1 : x.toDateTime() > y.toDateTime() ? 1 : 0;
        }
        return 0;
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Rows with equal values keep their order, so sorting by date and then by operation leaves
    // each operation's rows in date order.
    std::stable_sort(table_.rows.begin(), table_.rows.end(),
                     [&](const QVariantList &a, const QVariantList &b) {
                         const int c = compare(a, b);
                         // Descending order tests c > 0 instead of negating the ascending test:
                         // ties must give false both ways, as std::stable_sort requires, and so
                         // they keep their order in either direction.
                         return order == Qt::AscendingOrder ? c < 0 : c > 0;
                     });
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace history
