// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainWindow.h"

#include "FormAccess.h"
#include "FormLook.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

namespace {

constexpr QSize designSize(1000, 550);

// The settings and help windows belong to the main window: the desktop
// keeps them above it and leaves the taskbar entry to it, while both stay
// modeless. They are not its children, so that each window keeps its own
// controls, focus chain and saved state to itself.
void showAndRaise(QWidget *w, QWidget *owner)
{
    if (!w)
        return;
    w->winId();
    owner->winId();
    if (QWindow *window = w->windowHandle()) {
        window->setTransientParent(owner->windowHandle());
        // It opens on the main window's screen, centred there.
        if (!w->isVisible())
            window->setScreen(owner->screen());
    }
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

MainWindow::MainWindow(drill::Session &session, ClickSound &click, QWidget *parent)
    : QWidget(parent)
    , session_(session)
    , click(click)
{
    ui.setupUi(this);
    formlook::applyDesignedFonts(this);
    setMinimumSize(designSize);
    // The credits line sizes itself to its text, as a label does where it
    // was designed; the designed width is the least it takes.
    ui.Label1->resize(qMax(ui.Label1->width(), ui.Label1->sizeHint().width()), ui.Label1->height());
    formlook::anchor(ui.LabelTm, formlook::Left | formlook::Right, {designSize.width(), 33});
    formlook::anchor(ui.ButtonHistory, formlook::Right, {designSize.width(), 38});
    formlook::anchor(ui.ButtonHelp, formlook::Right, {designSize.width(), 38});
    formlook::anchor(ui.ButtonExit, formlook::Right, {designSize.width(), 38});
    formlook::fitToScreen(this);
    formlook::exposeWindow(this, QAccessible::Window);
    // Read in the order the problem is seen: the first number, then the
    // sign beside the second number, then the second number, "=" and the
    // answer row. The form makes the sign after the second number.
    ui.Label5->stackUnder(ui.LabelY);
    formlook::exposeChangingText(ui.LabelZ);
    for (QPushButton *key : digitKeys())
        formlook::tint(key, drill::KeypadTint);
    for (QPushButton *key : {ui.Button10, ui.Button11})
        formlook::tint(key, drill::KeypadTint);
    for (QLabel *statistic : {ui.LabelPr, ui.LabelEr, ui.LabelTm})
        formlook::textColour(statistic, drill::StatisticsColour);
    formlook::textColour(ui.LabelZ, drill::AnswerRowColour);

    secondsTimer = new QTimer(this);
    secondsTimer->setObjectName(QStringLiteral("secondsTimer"));
    secondsTimer->setInterval(1000);
    hideTimer = new QTimer(this);
    hideTimer->setObjectName(QStringLiteral("hideTimer"));
    hideTimer->setSingleShot(false);

    connect(secondsTimer, &QTimer::timeout, this, &MainWindow::onSecondElapsed);
    connect(hideTimer, &QTimer::timeout, this, &MainWindow::onHideDelayElapsed);
    connect(ui.ButtonVN, &QPushButton::clicked, this, &MainWindow::onShowNumbersClicked);
    connect(ui.Button14, &QPushButton::clicked, this, &MainWindow::onSettingsClicked);
    connect(ui.ButtonHelp, &QPushButton::clicked, this, &MainWindow::onHelpClicked);
    connect(ui.ButtonHistory, &QPushButton::clicked, this, &MainWindow::onHistoryClicked);
    connect(ui.ButtonExit, &QPushButton::clicked, this, &MainWindow::onExitClicked);
    for (QPushButton *key : digitKeys())
        connect(key, &QPushButton::clicked, this, &MainWindow::onDigitClicked);
    connect(ui.Button10, &QPushButton::clicked, this, &MainWindow::onClearClicked);
    connect(ui.Button11, &QPushButton::clicked, this, &MainWindow::onEraseClicked);
    connect(ui.Button12, &QPushButton::clicked, this, &MainWindow::onAnswerClicked);

    // The desktop's keys for help, settings and quitting, from any of the
    // program's windows; each named in its button's tool tip. Digits stay on
    // the keypad, as designed.
    const auto shortcut = [this](QPushButton *button, const QKeySequence &keys, const QString &what) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::ApplicationShortcut);
        connect(s, &QShortcut::activated, button, &QPushButton::click);
        button->setToolTip(QStringLiteral("%1 (%2)").arg(what, keys.toString(QKeySequence::NativeText)));
    };
    shortcut(ui.ButtonHelp, QKeySequence(Qt::Key_F1), QStringLiteral("Краткая справка"));
    shortcut(ui.Button14, QKeySequence(Qt::CTRL | Qt::Key_Comma), QStringLiteral("Настройки"));
    shortcut(ui.ButtonExit, QKeySequence(Qt::CTRL | Qt::Key_Q), QStringLiteral("Закрыть программу"));
    ui.ButtonHistory->setToolTip(QStringLiteral("История решённых примеров"));

    connect(&session_, &drill::Session::problemChanged, this, &MainWindow::onProblemChanged);
    connect(&session_, &drill::Session::answerRowChanged, this, &MainWindow::onAnswerRowChanged);
    connect(&session_, &drill::Session::judged, this, &MainWindow::onJudged);
    connect(&session_, &drill::Session::statisticsChanged, this, &MainWindow::onStatisticsChanged);
    connect(&session_, &drill::Session::reviewChanged, this, &MainWindow::onReviewChanged);

    // Only the caption: an application display name would be appended by
    // Qt to every other window's title ("Настройки — Цифролов"). The
    // desktop takes the program's name from its desktop entry.
    setWindowTitle(QStringLiteral("Цифролов"));
    ui.ButtonVN->hide();
}

MainWindow::~MainWindow() = default;

QList<QPushButton *> MainWindow::digitKeys() const
{
    return {ui.Button0, ui.Button1, ui.Button2, ui.Button3, ui.Button4,
            ui.Button5, ui.Button6, ui.Button7, ui.Button8, ui.Button9};
}

void MainWindow::setCompanions(QWidget *settings, QWidget *help, QWidget *history)
{
    settingsDialog = settings;
    helpWindow = help;
    historyWindow = history;
}

void MainWindow::runClock(bool running)
{
    // Starting a running timer would restart its second.
    if (!running)
        secondsTimer->stop();
    else if (!secondsTimer->isActive())
        secondsTimer->start();
    session_.setClockRunning(running);
}

void MainWindow::paintAnswerButton(drill::AnswerState state)
{
    const drill::AnswerLook look = drill::answerLook(state);
    formlook::tint(ui.Button12, look.tint, look.fontColour);
    ui.Button12->setText(look.text);
}

void MainWindow::startHideDelay()
{
    hideTimer->stop();
    // A zero period would fire on every pass of the event loop.
    if (const int seconds = session_.parameters().hideDelay; seconds > 0) {
        hideTimer->setInterval(seconds * 1000);
        hideTimer->start();
    }
}

void MainWindow::onProblemChanged()
{
    paintAnswerButton(drill::AnswerState::Waiting);
    const drill::Problem &problem = session_.problem();
    ui.Label5->setText(drill::operationSign(problem.op));
    ui.LabelX->setText(QString::number(problem.x));
    ui.LabelY->setText(QString::number(problem.y));
    ui.LabelX->show();
    ui.LabelY->show();
    ui.ButtonVN->hide();

    runClock(true);
    clockResumes = true;
    startHideDelay();
    formlook::announce(this, drill::spokenProblem(problem));
}

void MainWindow::onAnswerRowChanged(const QString &row)
{
    // The row changes while the focus is on a key, where a screen reader
    // would say nothing of it: the change goes out as the row's text
    // change, for readers that follow it; the keypad's handlers say it
    // aloud (sayAnswerRow), as a row emptied for a new problem is not.
    formlook::changeText(ui.LabelZ, row);
}

void MainWindow::sayAnswerRow(const QString &before)
{
    if (session_.answerRow() != before)
        formlook::announce(ui.LabelZ, drill::spokenAnswerRow(session_.answerRow()));
}

void MainWindow::onJudged(drill::Verdict verdict)
{
    switch (verdict) {
    case drill::Verdict::Right:
        runClock(false);
        paintAnswerButton(drill::AnswerState::Right);
        break;
    case drill::Verdict::Wrong:
        paintAnswerButton(drill::AnswerState::Wrong);
        break;
    case drill::Verdict::NextProblem:
    case drill::Verdict::Ignored:
    case drill::Verdict::RepeatedWrong:
        break;
    }
    // What the answer button and the statistics now show, said: the focus
    // is on the button, whose caption a screen reader does not read again.
    if (const QString said = drill::spokenVerdict(verdict, session_.statistics()); !said.isEmpty())
        formlook::announce(ui.Button12, said);
}

void MainWindow::onStatisticsChanged()
{
    // Problems, time and errors, in that order; a label whose text stays
    // the same is not touched.
    const drill::Statistics &statistics = session_.statistics();
    ui.LabelPr->setText(drill::problemsText(statistics.solved));
    ui.LabelTm->setText(drill::timeText(statistics.seconds, statistics.solved));
    ui.LabelEr->setText(drill::errorsText(statistics.errors));
}

bool MainWindow::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        onActivated();
    else if (e->type() == QEvent::WindowDeactivate)
        onDeactivated();
    return QWidget::event(e);
}

void MainWindow::onActivated()
{
    runClock(clockResumes);
}

void MainWindow::onDeactivated()
{
    clockResumes = secondsTimer->isActive();
    runClock(false);
}

void MainWindow::onSecondElapsed()
{
    session_.tick();
}

void MainWindow::onHideDelayElapsed()
{
    ui.LabelX->hide();
    ui.LabelY->hide();
    ui.ButtonVN->show();
    hideTimer->stop();
}

void MainWindow::onShowNumbersClicked()
{
    session_.showNumbersAgain();
    ui.LabelX->show();
    ui.LabelY->show();
    startHideDelay();
    ui.ButtonVN->hide();
    click.click();
}

void MainWindow::onSettingsClicked()
{
    showAndRaise(settingsDialog, this);
    click.click();
}

void MainWindow::onHelpClicked()
{
    showAndRaise(helpWindow, this);
    click.click();
}

void MainWindow::onHistoryClicked()
{
    showAndRaise(historyWindow, this);
    click.click();
}

void MainWindow::onReviewChanged()
{
    // The review's progress where it moves no designed control: the title.
    setWindowTitle(session_.inReview() ? QStringLiteral("Цифролов — повторение ошибок: %1 из %2")
                                             .arg(session_.reviewPosition())
                                             .arg(session_.reviewLength())
                                       : QStringLiteral("Цифролов"));
}

void MainWindow::onExitClicked()
{
    click.click();
    close();
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    // The main window ends the program even while the settings or help
    // window is still open.
    e->accept();
    for (QWidget *other : {settingsDialog.data(), helpWindow.data(), historyWindow.data()})
        if (other)
            other->hide();
    QCoreApplication::quit();
}

void MainWindow::onDigitClicked()
{
    const auto *key = qobject_cast<const QPushButton *>(sender());
    const QString before = session_.answerRow();
    if (!key || !session_.typeDigit(key->text()))
        return;
    click.click();
    sayAnswerRow(before);
}

void MainWindow::onClearClicked()
{
    const QString before = session_.answerRow();
    session_.clearAnswer();
    click.click();
    sayAnswerRow(before);
}

void MainWindow::onEraseClicked()
{
    click.click();
    const QString before = session_.answerRow();
    session_.eraseDigit();
    sayAnswerRow(before);
}

void MainWindow::onAnswerClicked()
{
    click.click();
    session_.answer();
}
