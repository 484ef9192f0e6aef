// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// TForm2, the settings window. Its radio buttons and check box are the only
// home of the settings: SetPar copies them into Form1's drill parameters, and
// every click reads the sound switch straight from CheckBoxSound, which this
// window hands to clicksound. It knows the main window (Form1); the main
// window knows it only as a window to show.
#pragma once

#include "StateStore.h"
#include "ui_Unit2.h"

#include <QPointer>
#include <QWidget>

class QMessageBox;

class TForm2 : public QWidget, public Ui::TForm2
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    void SetPar();
    // Greys out 4, 5 and 6 digits while "*" is marked (marking 3 instead of
    // them), and enables them for the other operations.
    void ApplyOperationRule();
    // Puts the stored choices back into the controls, dropping what was
    // changed here since; the operation rule follows them.
    void RevertToStored();

    // Event handlers.
    void FormCreate();
    void FormShow();
    void FormSaveState();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void RadioButton1Click();
    void RadioButton7Click();
    void RadioButton8Click();
    void RadioButton9Click();
    void RadioButton10Click();
    void RadioButton11Click();
    void CheckBoxSoundClick();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void enableWideDigits(bool enabled);
    // Says that "ОК" could not save the choices, and why.
    void WarnNotSaved(const StateStore::WriteResult &failure);

    QPointer<QMessageBox> saveWarning;
};

extern TForm2 *Form2;
