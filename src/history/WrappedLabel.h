// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLabel>

namespace history {

// A word-wrapped label that keeps room for two lines and does not ask for a
// height by its width. A scroll area gives content whose height depends on
// its width the height it would like, not the least it needs; with this
// label the history window's content fits the window wherever it can, and
// scrolls only where it cannot.
class WrappedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WrappedLabel(QWidget *parent = nullptr)
        : QLabel(parent)
    {
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    bool hasHeightForWidth() const override { return false; }
    QSize minimumSizeHint() const override
    {
        return {QLabel::minimumSizeHint().width(), 2 * fontMetrics().lineSpacing()};
    }
};

} // namespace history
