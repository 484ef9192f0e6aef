// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HelpWindow.h"

#include "FormAccess.h"
#include "FormLook.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalBlocker>

HelpWindow::HelpWindow(ClickSound &click, QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , click(click)
{
    ui.setupUi(this);
    formlook::applyDesignedFonts(this);
    setMinimumSize(size());
    formlook::anchor(ui.Memo1, formlook::Left | formlook::Top | formlook::Right | formlook::Bottom, size());
    formlook::anchor(ui.Button1, formlook::Left | formlook::Bottom, size());
    formlook::fitToScreen(this);
    formlook::exposeWindow(this, QAccessible::Dialog);
    {
        // A text box answers new text by measuring it in its font for the
        // scroll bars, hidden or not; nothing is measured until the window
        // is first shown (see HelpMemo), when its layout is made anyway.
        const QSignalBlocker notMeasured(ui.Memo1->document()->documentLayout());
        ui.Memo1->setPlainText(helpLines().join(QLatin1Char('\n')));
    }

    ui.Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(ui.Button1, &QPushButton::clicked, this, &HelpWindow::onCloseClicked);
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::keyPressEvent(QKeyEvent *e)
{
    // Escape and Enter both close the help, as its one button does; the
    // read-only text has no use for either.
    const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
                       && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter || e->matches(QKeySequence::Cancel)) {
        ui.Button1->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void HelpWindow::onCloseClicked()
{
    close();
    click.click();
}
