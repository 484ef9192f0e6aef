// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HelpWindow.h"

#include "ClickSound.h"
#include "FormAccess.h"
#include "FormLook.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalBlocker>

TForm3 *Form3 = nullptr;

TForm3::TForm3(QWidget *parent)
    : QWidget(parent, Qt::Dialog)
{
    setupUi(this);
    // The designer names the form after its class; the instance is Form3,
    // and its state block is named after both.
    setObjectName(QStringLiteral("Form3"));
    formlook::applyDesignedFonts(this);
    setMinimumSize(size());
    formlook::anchor(Memo1, formlook::Left | formlook::Top | formlook::Right | formlook::Bottom, size());
    formlook::anchor(Button1, formlook::Left | formlook::Bottom, size());
    formlook::fitToScreen(this);
    formlook::exposeWindow(this, QAccessible::Dialog);
    {
        // A text box answers new text by measuring it in its font for the
        // scroll bars, hidden or not; nothing is measured until the window
        // is first shown (see HelpMemo), when its layout is made anyway.
        const QSignalBlocker notMeasured(Memo1->document()->documentLayout());
        Memo1->setPlainText(helpLines().join(QLatin1Char('\n')));
    }

    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    FormCreate();
}

TForm3::~TForm3() = default;

void TForm3::FormCreate()
{
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void TForm3::keyPressEvent(QKeyEvent *e)
{
    // Escape and Enter both close the help, as its one button does; the
    // read-only text has no use for either.
    const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
                       && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter || e->matches(QKeySequence::Cancel)) {
        Button1->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TForm3::Button1Click()
{
    close();
    ClickSound();
}
