// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// TForm3, the help window: a read-only text on using the program and on
// counting faster.
#pragma once

#include "ui_HelpWindow.h"

#include <QWidget>

class TForm3 : public QWidget, public Ui::TForm3
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    void FormCreate();
    void Button1Click();

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

extern TForm3 *Form3;

// The help text, one entry a line, trailing empty lines included.
const QStringList &helpLines();
