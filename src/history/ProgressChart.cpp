// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProgressChart.h"

#include "HistoryTables.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace history {

namespace {

// Turns the history's segments into a chart and the same facts in words. setData() is where data
// enters: it stores the segments and the summary, derives the trailing averages, refreshes the
// accessible description and asks for a repaint. paintEvent() then draws from those stored values
// alone, fitting both axes to them on each paint. The averages hold one entry per segment, and the
// painting indexes both lists by the same position, so they must change together.
double mean(const QList<SegmentRow> &segments, qsizetype from, qsizetype to)
{
    double sum = 0;
    for (qsizetype i = from; i < to; ++i)
        sum += segments.at(i).secondsPerProblem;
    return to > from ? sum / double(to - from) : 0;
}

// A step for the axis's lines: 1, 2 or 5 times a power of ten, so that
// about `lines` of them span the range.
double niceStep(double range, int lines)
{
    // A range of zero would send log10 to minus infinity, so it gets a plain step of 1.
    if (range <= 0)
        return 1;
    const double raw = range / lines;
    // The power of ten at or below the raw step. A range of 7.3 over 4 lines gives raw 1.825 and
    // power 1, so 2 is the first multiple that is large enough. A range of 28 gives raw 7, which
    // passes 5 and ends at 10 below.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

// Colours that keep 4.5:1 against the window's light background, told apart
// by shape as well: dots, a solid line, a dashed line, bars.
const QColor dotColour(0x37, 0x47, 0x4f);
const QColor averageColour(0x15, 0x65, 0xc0);
const QColor bestColour(0x2e, 0x7d, 0x32);
const QColor errorColour(0xc6, 0x28, 0x28);

} // namespace

// Early entries average what there is: with a window of 10, entry 0 is the first segment alone,
// and entry 12 covers segments 3 to 12.
QList<double> trailingAverages(const QList<SegmentRow> &segments, int window)
{
    QList<double> out;
    out.reserve(segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i)
        out.append(mean(segments, qMax<qsizetype>(0, i + 1 - window), i + 1));
    return out;
}

QString chartDescription(const QList<SegmentRow> &segments, const Summary &summary)
{
    if (segments.isEmpty())
        return QStringLiteral("Пока нет решённых примеров.");
    const qsizetype n = segments.size();
    QStringList parts;
    parts << QStringLiteral("Отрезков: %1.").arg(n);
    parts << QStringLiteral("Последний: %1 с на пример.").arg(secondsText(segments.last().secondsPerProblem));
    // Two spans of equal length that never overlap: 7 segments compare the last 3 with the 3
    // before them, 20 or more compare 10 with 10, and a single segment has no trend to tell.
    const qsizetype recent = qMin<qsizetype>(10, n / 2);
    if (recent >= 1) {
        const double now = mean(segments, n - recent, n);
        const double before = mean(segments, n - 2 * recent, n - recent);
        QString trend = QStringLiteral("без изменений");
        // Guards the division; with nothing to compare against, the trend stays "без изменений".
        if (before > 0) {
            const double change = (now - before) / before;
            // Negative means less time per problem, so faster: from 4.0 to 3.5 s is -0.125.
            // Changes under half a percent either way count as none.
            if (change <= -0.005)
                trend = QStringLiteral("быстрее на %1").arg(shareText(-change));
            else if (change >= 0.005)
                trend = QStringLiteral("медленнее на %1").arg(shareText(change));
        }
        // The first arg() fills both places of %1. The last three texts go in together in one
        // call, so a percent sign inside the trend is not taken for a place to fill.
        parts << QStringLiteral("В среднем за последние %1: %2 с, за %1 до них: %3 с — %4.")
                     .arg(recent)
                     .arg(secondsText(now), secondsText(before), trend);
    }
    if (summary.bestSecondsPerProblem > 0)
        parts << QStringLiteral("Лучший отрезок: %1 с на пример, %2.")
                     .arg(
                         secondsText(summary.bestSecondsPerProblem),
                         QLocale(QLocale::Russian).toString(summary.bestDate, QStringLiteral("d MMMM yyyy")));
    else
        parts << QStringLiteral("Лучшего отрезка ещё нет: он считается с 10 примеров.");
    parts << QStringLiteral("Доля ошибок: %1.").arg(shareText(summary.errorShare));
    return parts.join(QLatin1Char(' '));
}

ProgressChart::ProgressChart(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("График: секунды на пример по отрезкам"));
    setAccessibleDescription(chartDescription({}, {}));
    setFocusPolicy(Qt::NoFocus);
}

void ProgressChart::setData(QList<SegmentRow> segments, const Summary &summary)
{
    segments_ = std::move(segments);
    // Reads the member, not the parameter, which has just been moved from.
    averages_ = trailingAverages(segments_);
    summary_ = summary;
    setAccessibleDescription(chartDescription(segments_, summary_));
    update();
}

QSize ProgressChart::sizeHint() const
{
    return {640, 200};
}

QSize ProgressChart::minimumSizeHint() const
{
    return {240, 140};
}

void ProgressChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().base());
    const QColor text = palette().color(QPalette::Text);
    const QFontMetrics fm(font());
    const int line = fm.height();

    if (segments_.isEmpty()) {
        p.setPen(text);
        p.drawText(rect(), Qt::AlignCenter, chartDescription({}, {}));
        return;
    }

    // Room for the axis's numbers on the left, the title above, the dates
    // below; the errors' band takes a quarter of the rest.
    const int left =
        qMax(fm.horizontalAdvance(QStringLiteral("000,0")), fm.horizontalAdvance(QStringLiteral("ошибки")))
        + line / 2;
    const int right = line;
    const int top = line + line / 2;
    const int bottom = line + line / 2;
    // Kept at least one pixel each way, however small the widget gets.
    const QRect plot(left, top, qMax(1, width() - left - right), qMax(1, height() - top - bottom));
    const int bandHeight = plot.height() / 4;
    const QRect upper(plot.left(), plot.top(), plot.width(), plot.height() - bandHeight - line / 2);
    // QRect's bottom() is the last row inside the rectangle, hence the + 1 that makes the band end
    // exactly where the plot does.
    const QRect band(plot.left(), plot.bottom() - bandHeight + 1, plot.width(), bandHeight);

    // The best takes part in the scale, so its dashed line stays within the axis even when it lies
    // above every segment given.
    double highest = summary_.bestSecondsPerProblem;
    // The bars' scale never drops below a 10% share: a lone 2% fills a fifth of the band instead
    // of all of it, and a history without errors does not divide by zero.
    double highestShare = 0.1;
    for (const SegmentRow &s : std::as_const(segments_)) {
        highest = qMax(highest, s.secondsPerProblem);
        highestShare = qMax(highestShare, s.errorShare);
    }
    const double step = niceStep(highest, 4);
    // Rounded up to a whole step: a highest value of 7.3 with step 2 gives 8, so the lines fall at
    // 0, 2, 4, 6 and 8. When all values are zero the ceiling is one step, which keeps yAt() from
    // dividing by zero.
    const double ceiling = qMax(step, std::ceil(highest / step) * step);

    const qsizetype n = segments_.size();
    // Each segment sits in the middle of its own equal slot: 4 segments over a width of 401 land
    // 50, 150, 250 and 350 pixels from the left. Bars, dots, average line and dates share these
    // positions.
    const auto xAt = [&](qsizetype i) {
        return n == 1 ? upper.center().x() + 0.5
                      : upper.left() + (upper.width() - 1) * (double(i) + 0.5) / double(n);
    };
    // Zero falls on the bottom row and the ceiling on the top one; pixel rows grow downwards, so
    // the value is subtracted.
    const auto yAt = [&](double value) { return upper.bottom() - (upper.height() - 1) * value / ceiling; };

    // Title, axis lines and their numbers.
    p.setPen(text);
    p.drawText(QRect(plot.left(), 0, plot.width(), top), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Секунд на пример (ниже — лучше)"));
    QColor grid = text;
    grid.setAlpha(60);
    // Half a step of slack, because repeated adding of a step such as 0.1 gathers rounding error
    // and could otherwise skip the top line.
    for (double v = 0; v <= ceiling + step / 2; v += step) {
        const double y = yAt(v);
        p.setPen(grid);
        p.drawLine(QPointF(upper.left(), y), QPointF(upper.right(), y));
        p.setPen(text);
        p.drawText(QRectF(0, y - line / 2.0, left - line / 4.0, line), Qt::AlignRight | Qt::AlignVCenter,
                   QLocale(QLocale::Russian).toString(v, 'g', 4));
    }
    p.drawText(QRect(0, band.top(), left - line / 4, band.height()), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("ошибки"));

    // The errors' bars, beneath.
    const double barWidth = qMax(1.0, qMin(double(line), upper.width() / double(n) * 0.6));
    p.setPen(Qt::NoPen);
    p.setBrush(errorColour);
    for (qsizetype i = 0; i < n; ++i) {
        const double h = band.height() * segments_.at(i).errorShare / highestShare;
        p.drawRect(QRectF(xAt(i) - barWidth / 2, band.bottom() + 1 - h, barWidth, h));
    }
    // The bars were drawn with no pen, so the base line needs one set again.
    p.setPen(grid);
    p.drawLine(band.bottomLeft(), band.bottomRight());

    // The best, dashed.
    if (summary_.bestSecondsPerProblem > 0) {
        QPen dashed(bestColour, 2, Qt::DashLine);
        p.setPen(dashed);
        const double y = yAt(summary_.bestSecondsPerProblem);
        p.drawLine(QPointF(upper.left(), y), QPointF(upper.right(), y));
        p.setPen(bestColour);
        p.drawText(QRectF(upper.left(), y - line - 2, upper.width() - 4, line),
                   Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("лучший: %1 с").arg(secondsText(summary_.bestSecondsPerProblem)));
    }

    // The average of the last ten, a line.
    if (n > 1) {
        QPainterPath path;
        path.moveTo(xAt(0), yAt(averages_.at(0)));
        for (qsizetype i = 1; i < n; ++i)
            path.lineTo(xAt(i), yAt(averages_.at(i)));
        p.setPen(QPen(averageColour, 2));
        // The brush still holds the errors' colour; left on, it would fill the area enclosed by
        // the path.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }

    // A dot per segment.
    const double radius = qMax(2.5, line / 5.0);
    p.setPen(Qt::NoPen);
    p.setBrush(dotColour);
    for (qsizetype i = 0; i < n; ++i)
        p.drawEllipse(QPointF(xAt(i), yAt(segments_.at(i).secondsPerProblem)), radius, radius);

    // Dates under the bars, as many as fit without touching.
    p.setPen(text);
    const int dateWidth = fm.horizontalAdvance(QStringLiteral("00.00.00")) + line;
    // How many slots one date covers, rounded up: dates 80 wide over slots of 20 label every 4th
    // segment, starting from the first.
    const qsizetype every = qMax<qsizetype>(1, qsizetype(std::ceil(dateWidth / (upper.width() / double(n)))));
    for (qsizetype i = 0; i < n; i += every) {
        const QString date = segments_.at(i).date.toString(QStringLiteral("dd.MM.yy"));
        p.drawText(QRectF(xAt(i) - dateWidth / 2.0, plot.bottom() + 2, dateWidth, line), Qt::AlignCenter,
                   date);
    }
}

} // namespace history
