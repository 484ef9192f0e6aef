// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings dialog. Its radio buttons and check box are the only home of
// the settings: "ОК" hands the drill's parameters over as a value, and the
// "Звук" box switches the click it is handed. It keeps its choices in the
// state store it is handed; it knows no other window.
#pragma once

#include "ClickSound.h"
#include "DrillSession.h"
#include "StateStore.h"
#include "ui_SettingsDialog.h"

#include <QLatin1String>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QMessageBox;

class SettingsDialog : public QWidget
{
    Q_OBJECT

public:
    // The store block that keeps the dialog's choices; the store puts
    // "~<program>_" before it for the file's name. It is the name the file
    // had from the first release: renaming it would leave every user's
    // settings behind.
    static constexpr QLatin1String StateBlockName{"FM_TForm2_Form2.TMP"};

    // The store keeps this dialog's choices; it and the click outlive the
    // dialog. The choices come back from the store at once, and the click
    // follows "Звук" from then on.
    SettingsDialog(StateStore &store, ClickSound &click, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    StateStore &store() const { return store_; }
    // The form's controls, for the tests that click them.
    const Ui::SettingsDialog &controls() const { return ui; }

    // The drill's parameters as marked; a group with no choice marked keeps
    // what was taken last.
    drill::Parameters parameters() const;

    // What the end of the run keeps: the confirmed choices, written where the
    // file does not hold them yet (see StateStore::When::AtExit). The
    // destruction does it; an end that never gets back to the event loop
    // (Windows' session end) calls it sooner, and the destruction then finds
    // nothing left to write.
    void writeStateAtExit();

    // Greys out 4, 5 and 6 digits while "*" is marked (marking 3 instead of
    // them), and enables them for the other operations.
    void applyOperationRule();
    // Puts the stored choices back into the controls, dropping what was
    // changed here since; the operation rule follows them.
    void revertToStored();

    // Whether there is anything for "Сброс статистики" to reset: the button
    // is greyed out while every counter is 0.
    void setStatisticsEmpty(bool empty);

signals:
    // "ОК": the drill goes on with these, from a new problem.
    void parametersChosen(const drill::Parameters &parameters);
    // "Сброс статистики".
    void statisticsResetRequested();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private slots:
    void onOkClicked();
    void onCancelClicked();
    void onResetClicked();
    void onDigitsClicked();
    void onOperationClicked(QAbstractButton *operation);
    void onDelayClicked();
    void onSoundClicked();

private:
    void enableWideDigits(bool enabled);
    // Keeps the marked choices as the ones confirmed, in the store's memory.
    void keepChoices();
    // Says that "ОК" could not save the choices, and why.
    void warnNotSaved(const Result<> &failure);

    Ui::SettingsDialog ui;
    StateStore &store_;
    ClickSound &click;
    // What the drill took last, for a group left without a marked choice.
    drill::Parameters taken;
    QPointer<QMessageBox> saveWarning;
};
