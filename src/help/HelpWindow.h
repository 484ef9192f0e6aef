// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The help window: a read-only text on using the program and on counting
// faster.
#pragma once

#include "ClickSound.h"
#include "ui_HelpWindow.h"

#include <QWidget>

class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    // The click outlives the window.
    explicit HelpWindow(ClickSound &click, QWidget *parent = nullptr);
    ~HelpWindow() override;

    // The form's controls, for the tests that read them.
    const Ui::HelpWindow &controls() const { return ui; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private slots:
    void onCloseClicked();

private:
    Ui::HelpWindow ui;
    ClickSound &click;
};

// The help text, one entry a line, trailing empty lines included.
const QStringList &helpLines();
