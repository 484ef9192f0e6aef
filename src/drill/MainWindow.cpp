// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainWindow.h"

#include "ClickSound.h"
#include "FormAccess.h"
#include "FormLook.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QScreen>
#include <QWindow>

TForm1 *Form1 = nullptr;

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

ClickPlayerFactory &TForm1::playerFactory()
{
    static ClickPlayerFactory factory;
    return factory;
}

QString TForm1::clickSoundPath()
{
    // The folder of the resolved executable: on Linux Qt takes it from
    // /proc/self/exe, which the kernel has already resolved, so a start
    // through the installed bin/tsifrolov link finds the Sound folder that
    // sits beside the real program, not one beside the link.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Sound/click.mp3"));
}

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    // The designer names the form after its class; the instance is Form1,
    // and its state block is named after both.
    setObjectName(QStringLiteral("Form1"));
    formlook::applyDesignedFonts(this);
    setMinimumSize(designSize);
    // The credits line sizes itself to its text, as a label does where it
    // was designed; the designed width is the least it takes.
    Label1->resize(qMax(Label1->width(), Label1->sizeHint().width()), Label1->height());
    formlook::anchor(LabelTm, formlook::Left | formlook::Right, {designSize.width(), 33});
    formlook::anchor(ButtonHelp, formlook::Right, {designSize.width(), 38});
    formlook::anchor(ButtonExit, formlook::Right, {designSize.width(), 38});
    formlook::fitToScreen(this);
    formlook::exposeWindow(this, QAccessible::Window);
    // Read in the order the problem is seen: the first number, then the
    // sign beside the second number, then the second number, "=" and the
    // answer row. The form makes the sign after the second number.
    Label5->stackUnder(LabelY);
    formlook::exposeChangingText(LabelZ);
    for (QPushButton *key : {Button0, Button1, Button2, Button3, Button4, Button5, Button6, Button7, Button8,
                             Button9, Button10, Button11})
        formlook::tint(key, drill::KeypadTint);
    for (QLabel *statistic : {LabelPr, LabelEr, LabelTm})
        formlook::textColour(statistic, drill::StatisticsColour);
    formlook::textColour(LabelZ, drill::AnswerRowColour);

    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    TimerVN = new TTimer(this);
    TimerVN->setObjectName(QStringLiteral("TimerVN"));
    TimerVN->setSingleShot(false);

    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(TimerVN, &QTimer::timeout, this, &TForm1::TimerVNTimer);
    connect(ButtonVN, &QPushButton::clicked, this, &TForm1::ButtonVNClick);
    connect(Button14, &QPushButton::clicked, this, &TForm1::Button13Click);
    connect(ButtonHelp, &QPushButton::clicked, this, &TForm1::ButtonHelpClick);
    connect(ButtonExit, &QPushButton::clicked, this, &TForm1::ButtonExitClick);
    for (QPushButton *key :
         {Button0, Button1, Button2, Button3, Button4, Button5, Button6, Button7, Button8, Button9})
        connect(key, &QPushButton::clicked, this, [this, key] { Button1Click(key); });
    connect(Button10, &QPushButton::clicked, this, &TForm1::Button10Click);
    connect(Button11, &QPushButton::clicked, this, &TForm1::Button11Click);
    connect(Button12, &QPushButton::clicked, this, &TForm1::Button12Click);

    FormCreate();
}

TForm1::~TForm1()
{
    clicksound::setPlayer(nullptr);
}

void TForm1::FormCreate()
{
    Oper = drill::Addition;
    CountN = drill::DefaultDigits;
    Random = std::make_unique<drill::ClockSeededRandom>();
    // Only the caption: an application display name would be appended by
    // Qt to every other window's title ("Настройки — Цифролов"). The
    // desktop takes the program's name from its desktop entry.
    setWindowTitle(QStringLiteral("Цифролов"));
    if (const ClickPlayerFactory &open = playerFactory())
        MediaPlayer1 = open(clickSoundPath());
    clicksound::setPlayer(MediaPlayer1.get());
    Pr = 0;
    Er = 0;
    Tm = 0;
    TmVN = 0;
    TimerEn = false;
    ButtonVN->hide();
}

void TForm1::paintAnswerButton(drill::AnswerState state)
{
    const drill::AnswerLook look = drill::answerLook(state);
    formlook::tint(Button12, look.tint, look.fontColour);
    Button12->setText(look.text);
}

void TForm1::BeginGame()
{
    paintAnswerButton(drill::AnswerState::Waiting);
    NeVrSTR.clear();
    LabelX->clear();
    LabelY->clear();
    SetAnswerRow(QString());
    Verno = false;

    if (!Random)
        Random = std::make_unique<drill::ClockSeededRandom>();
    const drill::Problem p =
        drill::makeProblem(drill::effectiveDigits(CountN), drill::effectiveOperation(Oper), *Random);
    X = p.x;
    Y = p.y;
    Z = p.z;
    Label5->setText(drill::operationSign(p.op));

    LabelX->setText(QString::number(X));
    LabelY->setText(QString::number(Y));
    LabelX->show();
    LabelY->show();
    ButtonVN->hide();

    Timer1->Tag = 0;
    if (!Timer1->isActive())
        Timer1->start();
    TimerEn = true;

    TimerVN->stop();
    if (TmVN > 0) {
        TimerVN->setInterval(TmVN * 1000);
        TimerVN->start();
    }
}

bool TForm1::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    else if (e->type() == QEvent::WindowDeactivate)
        FormDeactivate();
    return QWidget::event(e);
}

void TForm1::FormActivate()
{
    // Enabling a running timer must not restart its second.
    if (!TimerEn)
        Timer1->stop();
    else if (!Timer1->isActive())
        Timer1->start();
}

void TForm1::FormDeactivate()
{
    TimerEn = Timer1->isActive();
    Timer1->stop();
}

void TForm1::Timer1Timer()
{
    ++Timer1->Tag;
}

void TForm1::TimerVNTimer()
{
    LabelX->hide();
    LabelY->hide();
    ButtonVN->show();
    TimerVN->stop();
}

void TForm1::ButtonVNClick()
{
    LabelX->show();
    LabelY->show();
    TimerVN->stop();
    // A zero period would fire on every pass of the event loop.
    if (TmVN > 0) {
        TimerVN->setInterval(TmVN * 1000);
        TimerVN->start();
    }
    ButtonVN->hide();
    ClickSound();
}

void TForm1::Button13Click()
{
    showAndRaise(SettingsWindow, this);
    ClickSound();
}

void TForm1::ButtonHelpClick()
{
    showAndRaise(HelpWindow, this);
    ClickSound();
}

void TForm1::ButtonExitClick()
{
    ClickSound();
    close();
}

void TForm1::closeEvent(QCloseEvent *e)
{
    // The main window ends the program even while the settings or help
    // window is still open.
    e->accept();
    for (QWidget *other : {SettingsWindow.data(), HelpWindow.data()})
        if (other)
            other->hide();
    QCoreApplication::quit();
}

void TForm1::Button1Click(QPushButton *Sender)
{
    bool accepted = false;
    const QString row = drill::appendDigit(LabelZ->text(), Sender->text(), &accepted);
    if (!accepted)
        return;
    SetAnswerRow(row);
    ClickSound();
}

void TForm1::Button10Click()
{
    SetAnswerRow(QString());
    ClickSound();
}

void TForm1::Button11Click()
{
    ClickSound();
    SetAnswerRow(drill::deleteLastDigit(LabelZ->text()));
}

void TForm1::Button12Click()
{
    ClickSound();
    switch (drill::answer({Verno, NeVrSTR, Pr, Er, Tm}, LabelZ->text(), Z, Timer1->Tag)) {
    case drill::Verdict::NextProblem:
        BeginGame();
        return;
    case drill::Verdict::Ignored:
    case drill::Verdict::RepeatedWrong:
        return;
    case drill::Verdict::Right:
        Timer1->stop();
        paintAnswerButton(drill::AnswerState::Right);
        break;
    case drill::Verdict::Wrong:
        paintAnswerButton(drill::AnswerState::Wrong);
        break;
    }
    PaintStatistics();
}

void TForm1::SetAnswerRow(const QString &row)
{
    // The row changes while the focus is on a key, where a screen reader
    // would say nothing of it: the change goes out as the row's text
    // change.
    formlook::changeText(LabelZ, row);
}

void TForm1::ResetStatistics()
{
    drill::resetStatistics({Verno, NeVrSTR, Pr, Er, Tm});
    PaintStatistics();
}

void TForm1::PaintStatistics()
{
    LabelPr->setText(drill::problemsText(Pr));
    LabelTm->setText(drill::timeText(Tm, Pr));
    LabelEr->setText(drill::errorsText(Er));
}
