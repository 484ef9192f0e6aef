// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// TForm2, the settings window. Its radio buttons and check box are the only
// home of the settings: SetPar copies them into the main window's drill
// parameters, and every click reads the sound switch straight from
// CheckBoxSound, which this window hands to clicksound. It is handed the main
// window and the store it keeps its choices in; the main window knows it only
// as a window to show.
#pragma once

#include "StateStore.h"
#include "ui_SettingsDialog.h"

#include <QPointer>
#include <QWidget>

class QMessageBox;
class TForm1;

class TForm2 : public QWidget, public Ui::TForm2
{
    Q_OBJECT

public:
    // The store keeps this window's choices; the main window takes them.
    // Both outlive the window.
    TForm2(StateStore &stateStore, TForm1 &main, QWidget *parent = nullptr);
    ~TForm2() override;

    StateStore &Store() const { return store; }

    // What the end of the run keeps: the confirmed choices, written where the
    // file does not hold them yet (see StateStore::When::AtExit). The
    // destruction does it; an end that never gets back to the event loop
    // (Windows' session end) calls it sooner, and the destruction then finds
    // nothing left to write.
    void WriteStateAtExit();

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
    void WarnNotSaved(const StateResult<> &failure);

    StateStore &store;
    TForm1 &mainForm;
    QPointer<QMessageBox> saveWarning;
};

extern TForm2 *Form2;
