// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SettingsDialog.h"

#include "ClickSound.h"
#include "FormAccess.h"
#include "FormLook.h"
#include "SaveStateHelper.h"
#include "StateStore.h"
#include "MainWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

TForm2 *Form2 = nullptr;

namespace {

bool isEnter(const QKeyEvent *e)
{
    return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
           && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

TForm2::TForm2(StateStore &stateStore, TForm1 &main, QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , store(stateStore)
    , mainForm(main)
{
    setupUi(this);
    // The designer names the form after its class; the instance is Form2,
    // and its state block is named after both.
    setObjectName(QStringLiteral("Form2"));
    formlook::applyDesignedFonts(this);
    setFixedSize(size());
    formlook::fitToScreen(this);

    // Each choice carries, in the form, the value it stands for (the
    // digits, the operation's number, the delay in seconds) as its "choice"
    // property; that is its id in its group.
    for (QButtonGroup *group : {GroupDigits, GroupOperation, GroupDelay})
        for (QAbstractButton *choice : group->buttons())
            group->setId(choice, choice->property("choice").toInt());
    // A screen reader gets each group of choices as a group named by the
    // heading above it, so that "1" digit and "1" second are told apart.
    auto choicesOf = [](const QButtonGroup *group) {
        QList<QAbstractButton *> choices = group->buttons();
        std::sort(choices.begin(), choices.end(),
                  [](const QAbstractButton *a, const QAbstractButton *b) { return a->x() < b->x(); });
        return choices;
    };
    formlook::exposeWindow(this, QAccessible::Dialog,
                           {{Label4, choicesOf(GroupDigits)},
                            {Label2, choicesOf(GroupOperation)},
                            {Label3, choicesOf(GroupDelay)}});

    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    connect(GroupDigits, &QButtonGroup::buttonClicked, this, &TForm2::RadioButton1Click);
    connect(RadioButton7, &QRadioButton::clicked, this, &TForm2::RadioButton7Click);
    connect(RadioButton8, &QRadioButton::clicked, this, &TForm2::RadioButton8Click);
    connect(RadioButton9, &QRadioButton::clicked, this, &TForm2::RadioButton9Click);
    connect(RadioButton10, &QRadioButton::clicked, this, &TForm2::RadioButton10Click);
    connect(GroupDelay, &QButtonGroup::buttonClicked, this, &TForm2::RadioButton11Click);
    connect(CheckBoxSound, &QCheckBox::clicked, this, &TForm2::CheckBoxSoundClick);
    clicksound::setSwitch([this] { return CheckBoxSound->isChecked(); });

    FormCreate();
}

TForm2::~TForm2()
{
    WriteStateAtExit();
    store.release(StateStore::blockName(this));
    clicksound::setSwitch({});
}

void TForm2::WriteStateAtExit()
{
    FormSaveState();
    // Only what this run confirmed and has not written yet, or the designed
    // state where no file is at all: another copy may have stored newer
    // choices since this one started. A failure is on the debug log; at the
    // exit nobody is left to tell.
    (void)SaveStateHelper::WriteStateFile(store, this, StateStore::When::AtExit);
}

void TForm2::FormCreate()
{
    SaveStateHelper::RestoreComponentState(store, this);
    ApplyOperationRule();
    SetPar();
    mainForm.BeginGame();
    // What the drill starts with counts as stored: on a first run that is
    // the designed state, after a damaged file what could be read of it, so
    // a later cancel goes back to it and reopening restores nothing else.
    SaveStateHelper::StoreComponentState(store, this);
}

void TForm2::FormShow()
{
    SaveStateHelper::RestoreComponentState(store, this);
    ApplyOperationRule();
}

void TForm2::FormSaveState()
{
    // The program may end with this window open on choices nobody
    // confirmed ("выход", the desktop logging out, a signal): they are
    // dropped as by "Отмена", so only confirmed choices are kept.
    RevertToStored();
    SaveStateHelper::StoreComponentState(store, this);
}

void TForm2::RevertToStored()
{
    SaveStateHelper::RestoreComponentState(store, this);
    ApplyOperationRule();
}

void TForm2::showEvent(QShowEvent *e)
{
    // Only a real change to visible is a FormShow, not the window system's
    // own show events (restoring from minimised).
    if (!e->spontaneous()) {
        FormShow();
        // The keyboard starts at the first choice, the marked digit count,
        // not at the reset button above it where a stray Space would wipe
        // the statistics.
        QAbstractButton *start = GroupDigits->checkedButton();
        (start ? start : RadioButton1)->setFocus(Qt::OtherFocusReason);
    }
    QWidget::showEvent(e);
}

void TForm2::keyPressEvent(QKeyEvent *e)
{
    // A dialog's keys: Escape is "Отмена"; Enter is "ОК" wherever the focus
    // is on a control that has no use for it (a focused push button takes
    // Enter itself).
    if (e->matches(QKeySequence::Cancel)) {
        Button2->click();
        return;
    }
    if (isEnter(e)) {
        Button1->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TForm2::closeEvent(QCloseEvent *e)
{
    // Leaving without "ОК" drops what was changed here: the controls go back
    // to what is stored, so neither the next opening nor the state written at
    // exit can pick up a cancelled choice.
    RevertToStored();
    e->accept();
}

void TForm2::SetPar()
{
    // A group with no choice marked (checkedId -1) leaves its parameter.
    if (const int digits = GroupDigits->checkedId(); digits >= 0)
        mainForm.CountN = digits;
    if (const int operation = GroupOperation->checkedId(); operation >= 0)
        mainForm.Oper = operation;
    if (const int seconds = GroupDelay->checkedId(); seconds >= 0)
        mainForm.TmVN = seconds;
}

void TForm2::enableWideDigits(bool enabled)
{
    if (!enabled && (RadioButton4->isChecked() || RadioButton5->isChecked() || RadioButton6->isChecked()))
        RadioButton3->setChecked(true);
    RadioButton4->setEnabled(enabled);
    RadioButton5->setEnabled(enabled);
    RadioButton6->setEnabled(enabled);
}

void TForm2::ApplyOperationRule()
{
    const int operation = GroupOperation->checkedId();
    if (operation == drill::Multiplication)
        enableWideDigits(false);
    else if (operation >= 0)
        enableWideDigits(true);
}

void TForm2::Button1Click()
{
    SetPar();
    mainForm.BeginGame();
    SaveStateHelper::StoreComponentState(store, this);
    const StateResult<> written = SaveStateHelper::WriteStateFile(store, this);
    ClickSound();
    close();
    if (!written.ok())
        WarnNotSaved(written);
}

void TForm2::WarnNotSaved(const StateResult<> &failure)
{
    // Not modal: the drill goes on with the new choices, and the user reads
    // this when they like. A second failure updates the same window.
    if (!saveWarning) {
        // It belongs to this window, as this one belongs to the main window:
        // it stays above both and takes no taskbar entry of its own.
        saveWarning = new QMessageBox(QMessageBox::Warning, QStringLiteral("Настройки не сохранены"),
                                      QStringLiteral("Выбранные настройки действуют до конца этого "
                                                     "запуска, но сохранить их не удалось."),
                                      QMessageBox::Ok, this);
        saveWarning->setObjectName(QStringLiteral("SaveFailedWarning"));
        // The same Cyrillic "ОК" as every other button of the program, not
        // Qt's untranslated default.
        saveWarning->button(QMessageBox::Ok)->setText(QStringLiteral("ОК"));
        saveWarning->setAttribute(Qt::WA_DeleteOnClose);
        saveWarning->setWindowModality(Qt::NonModal);
    }
    saveWarning->setInformativeText(
        QStringLiteral("Файл: %1\nПричина: %2")
            .arg(statefile::displayPath(store.filePath(StateStore::blockName(this))), failure.reason()));
    saveWarning->show();
    saveWarning->raise();
    saveWarning->activateWindow();
}

void TForm2::Button2Click()
{
    close();
    ClickSound();
}

void TForm2::Button3Click()
{
    ClickSound();
    mainForm.ResetStatistics();
}

void TForm2::RadioButton1Click()
{
    ClickSound();
}

void TForm2::RadioButton7Click()
{
    ClickSound();
    enableWideDigits(true);
}

void TForm2::RadioButton8Click()
{
    ClickSound();
    enableWideDigits(true);
}

void TForm2::RadioButton9Click()
{
    ClickSound();
    enableWideDigits(false);
}

void TForm2::RadioButton10Click()
{
    ClickSound();
    enableWideDigits(true);
}

void TForm2::RadioButton11Click()
{
    ClickSound();
}

void TForm2::CheckBoxSoundClick()
{
    // Qt reports the click after the box toggled: a box that is now clear was
    // checked before, so sound is being switched off and makes its last tick.
    if (!CheckBoxSound->isChecked())
        PlayClick();
}
