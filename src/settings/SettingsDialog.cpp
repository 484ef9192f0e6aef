// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SettingsDialog.h"

#include "FormAccess.h"
#include "FormLook.h"
#include "SaveStateHelper.h"
#include "StateStore.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolTip>

#include <algorithm>

namespace {

bool isEnter(const QKeyEvent *e)
{
    return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
           && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

SettingsDialog::SettingsDialog(StateStore &store, ClickSound &click, QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , store_(store)
    , click(click)
{
    ui.setupUi(this);
    formlook::applyDesignedFonts(this);
    setFixedSize(size());
    formlook::fitToScreen(this);

    // Each choice carries, in the form, the value it stands for (the
    // digits, the operation's number, the delay in seconds) as its "choice"
    // property; that is its id in its group.
    for (QButtonGroup *group : {ui.GroupDigits, ui.GroupOperation, ui.GroupDelay})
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
                           {{ui.Label4, choicesOf(ui.GroupDigits)},
                            {ui.Label2, choicesOf(ui.GroupOperation)},
                            {ui.Label3, choicesOf(ui.GroupDelay)}});

    connect(ui.Button1, &QPushButton::clicked, this, &SettingsDialog::onOkClicked);
    connect(ui.Button2, &QPushButton::clicked, this, &SettingsDialog::onCancelClicked);
    connect(ui.Button3, &QPushButton::clicked, this, &SettingsDialog::onResetClicked);
    connect(ui.GroupDigits, &QButtonGroup::buttonClicked, this, &SettingsDialog::onDigitsClicked);
    connect(ui.GroupOperation, &QButtonGroup::buttonClicked, this, &SettingsDialog::onOperationClicked);
    connect(ui.GroupDelay, &QButtonGroup::buttonClicked, this, &SettingsDialog::onDelayClicked);
    connect(ui.CheckBoxSound, &QCheckBox::clicked, this, &SettingsDialog::onSoundClicked);
    // The box is the switch: whatever marks or clears it (a click, the
    // stored choices coming back, "Отмена") holds for the very next click.
    click.setOn(ui.CheckBoxSound->isChecked());
    connect(ui.CheckBoxSound, &QCheckBox::toggled, this, [this](bool on) { this->click.setOn(on); });

    revertToStored();
    taken = parameters();
    // What the drill starts with counts as stored: on a first run that is
    // the designed state, after a damaged file what could be read of it, so
    // a later cancel goes back to it and reopening restores nothing else.
    keepChoices();
}

SettingsDialog::~SettingsDialog()
{
    writeStateAtExit();
    store_.release(StateBlockName);
    click.setOn(false);
}

void SettingsDialog::keepChoices()
{
    SaveStateHelper::storeComponentState(store_, StateBlockName, this);
}

void SettingsDialog::writeStateAtExit()
{
    // The program may end with this dialog open on choices nobody
    // confirmed ("выход", the desktop logging out, a signal): they are
    // dropped as by "Отмена", so only confirmed choices are kept.
    revertToStored();
    keepChoices();
    // Only what this run confirmed and has not written yet, or the designed
    // state where no file is at all: another copy may have stored newer
    // choices since this one started. A failure is on the log; at the exit
    // nobody is left to tell.
    (void)SaveStateHelper::writeStateFile(store_, StateBlockName, this, StateStore::When::AtExit);
}

void SettingsDialog::revertToStored()
{
    SaveStateHelper::restoreComponentState(store_, StateBlockName, this);
    applyOperationRule();
}

void SettingsDialog::showEvent(QShowEvent *e)
{
    // Only a real change to visible brings the stored choices back, not the
    // window system's own show events (restoring from minimised).
    if (!e->spontaneous()) {
        revertToStored();
        // The keyboard starts at the first choice, the marked digit count,
        // not at the reset button above it where a stray Space would wipe
        // the statistics.
        QAbstractButton *start = ui.GroupDigits->checkedButton();
        (start ? start : ui.RadioButton1)->setFocus(Qt::OtherFocusReason);
    }
    QWidget::showEvent(e);
}

void SettingsDialog::keyPressEvent(QKeyEvent *e)
{
    // A dialog's keys: Escape is "Отмена"; Enter is "ОК" wherever the focus
    // is on a control that has no use for it (a focused push button takes
    // Enter itself).
    if (e->matches(QKeySequence::Cancel)) {
        ui.Button2->click();
        return;
    }
    if (isEnter(e)) {
        ui.Button1->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void SettingsDialog::closeEvent(QCloseEvent *e)
{
    // Leaving without "ОК" drops what was changed here: the controls go back
    // to what is stored, so neither the next opening nor the state written at
    // exit can pick up a cancelled choice.
    revertToStored();
    e->accept();
}

drill::Parameters SettingsDialog::parameters() const
{
    drill::Parameters marked = taken;
    // A group with no choice marked (checkedId -1) leaves its parameter.
    if (const int digits = ui.GroupDigits->checkedId(); digits >= 0)
        marked.digits = digits;
    if (const int operation = ui.GroupOperation->checkedId(); operation >= 0)
        marked.operation = drill::Operation(operation);
    if (const int seconds = ui.GroupDelay->checkedId(); seconds >= 0)
        marked.hideDelay = seconds;
    return marked;
}

void SettingsDialog::enableWideDigits(bool enabled)
{
    if (!enabled
        && (ui.RadioButton4->isChecked() || ui.RadioButton5->isChecked() || ui.RadioButton6->isChecked()))
        ui.RadioButton3->setChecked(true);
    ui.RadioButton4->setEnabled(enabled);
    ui.RadioButton5->setEnabled(enabled);
    ui.RadioButton6->setEnabled(enabled);
}

void SettingsDialog::applyOperationRule()
{
    const int operation = ui.GroupOperation->checkedId();
    if (operation == drill::Multiplication)
        enableWideDigits(false);
    else if (operation >= 0)
        enableWideDigits(true);
}

void SettingsDialog::onOkClicked()
{
    taken = parameters();
    emit parametersChosen(taken);
    keepChoices();
    const Result<> written = SaveStateHelper::writeStateFile(store_, StateBlockName, this);
    click.click();
    close();
    if (!written.ok())
        warnNotSaved(written);
}

void SettingsDialog::warnNotSaved(const Result<> &failure)
{
    // Not modal: the drill goes on with the new choices, and the user reads
    // this when they like. A second failure updates the same window.
    if (!saveWarning) {
        // It belongs to this dialog, as this one belongs to the main window:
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
            .arg(statefile::displayPath(store_.filePath(StateBlockName)), failure.reason()));
    saveWarning->show();
    saveWarning->raise();
    saveWarning->activateWindow();
}

void SettingsDialog::onCancelClicked()
{
    close();
    click.click();
}

void SettingsDialog::onResetClicked()
{
    click.click();
    emit statisticsResetRequested();
    // The statistics sit under this dialog: the result is said here, next
    // to the button, where the user looks, and to screen readers.
    const QString done = QStringLiteral("Статистика обнулена");
    QToolTip::showText(ui.Button3->mapToGlobal(QPoint(0, ui.Button3->height())), done, ui.Button3);
    formlook::announce(this, done);
}

void SettingsDialog::setStatisticsEmpty(bool empty)
{
    // The focus leaves a button that greys out for the next control, as
    // the keyboard's user would move on anyway.
    if (empty && ui.Button3->hasFocus())
        focusNextChild();
    ui.Button3->setEnabled(!empty);
}

void SettingsDialog::onDigitsClicked()
{
    click.click();
}

void SettingsDialog::onOperationClicked(QAbstractButton *operation)
{
    click.click();
    enableWideDigits(ui.GroupOperation->id(operation) != drill::Multiplication);
}

void SettingsDialog::onDelayClicked()
{
    click.click();
}

void SettingsDialog::onSoundClicked()
{
    // Qt reports the click after the box toggled: a box that is now clear was
    // checked before, so sound is being switched off and makes its last tick.
    if (!ui.CheckBoxSound->isChecked())
        click.play();
}
