// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The help window's text box: a read-only plain text whose font reaches its
// text only when the box is first shown.
#pragma once

#include <QEvent>
#include <QPlainTextEdit>

// A plain text box lays its text out in its font as soon as it is given one,
// even while hidden, and so loads the font (a serif used nowhere else, a
// quarter of a megabyte resident) when the help window is made at start-up.
// The box holds its designed font all along; its text takes it on the first
// show, before anything is painted, so nothing looks different.
class HelpMemo final : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void changeEvent(QEvent *e) override
    {
        if (!shown && (e->type() == QEvent::FontChange || e->type() == QEvent::ApplicationFontChange)) {
            // What the box does for any change, without laying the text out.
            QAbstractScrollArea::changeEvent(e);
            return;
        }
        QPlainTextEdit::changeEvent(e);
    }

    void showEvent(QShowEvent *e) override
    {
        if (!shown) {
            shown = true;
            document()->setDefaultFont(font());
        }
        QPlainTextEdit::showEvent(e);
    }

private:
    bool shown = false;
};
