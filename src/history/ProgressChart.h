// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The history window's chart of progress, drawn with QPainter: the segments
// in time order from left to right, each a dot at its seconds per problem
// (lower is better, and the axis says so), a line through the average of
// the last ten segments up to each one, a dashed line at the personal best,
// and beneath, on the same positions, a bar for each segment's share of
// errors. The same numbers are told in words as the chart's accessible
// description, for those who cannot see it.
#pragma once

#include "HistoryStore.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace history {

// The average seconds per problem of the up to ten segments ending at each
// segment, in the segments' order.
QList<double> trailingAverages(const QList<SegmentRow> &segments, int window = 10);

// The chart in words: how many segments, the last one, the trend of the
// last ten against the ten before, the best, the share of errors.
QString chartDescription(const QList<SegmentRow> &segments, const Summary &summary);

class ProgressChart : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressChart(QWidget *parent = nullptr);

    void setData(QList<SegmentRow> segments, const Summary &summary);
    const QList<SegmentRow> &segments() const { return segments_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<SegmentRow> segments_;
    QList<double> averages_;
    Summary summary_;
};

} // namespace history
