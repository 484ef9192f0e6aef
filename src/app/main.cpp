// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppForms.h"
#include "ClickSound.h"
#include "AudioClickPlayer.h"
#include "ShutdownSignals.h"
#include "Unit1.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

// The icon theme's copy first, so that a theme can restyle it; the renderings
// built into the program serve runs from the build tree or from a prefix
// outside the theme's search path.
QIcon appIcon()
{
    QIcon builtIn;
    QDirIterator sizes(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (sizes.hasNext())
        builtIn.addFile(sizes.next());
    return QIcon::fromTheme(QStringLiteral(TSIFROLOV_APP_ID), builtIn);
}

// Qt's image readers take several milliseconds on their first use, more than
// anything else the windows need before they show. The icon therefore waits
// until the main window has painted once, so that it is not in the way.
class IconAfterFirstPaint final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                QApplication::setWindowIcon(appIcon());
                deleteLater();
            });
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QCoreApplication::setApplicationName(QStringLiteral("tsifrolov"));
    // Ties the windows to the installed .desktop file: on Wayland it is the
    // app id; on X11 the desktop matches WM_CLASS, which Qt takes from the
    // application name, with the file's StartupWMClass.
    QGuiApplication::setDesktopFileName(QStringLiteral(TSIFROLOV_APP_ID));

    // The main window's creation opens the clip through this; a missing or
    // unplayable file throws from there, before any window is shown.
    TForm1::playerFactory() = [](const QString &path) -> std::unique_ptr<ClickPlayer> {
        auto player = std::make_unique<AudioClickPlayer>(path);
        // A press wakes the device only for a click that will sound: with the
        // switch off none does, except the switch's own last click, pressed
        // while the box is still ticked.
        player->setMaySound(&clicksound::isOn);
        return player;
    };

    try {
        AppForms forms;
        Form1->installEventFilter(new IconAfterFirstPaint(&app));
        Form1->show();
        // Closing the main window is the one way out that keeps the settings
        // right; the signals take it too.
        const ShutdownSignals onSignal([] {
            if (Form1)
                Form1->close();
            QCoreApplication::quit();
        });
        return QApplication::exec();
    } catch (const std::exception &e) {
        const QString message = QString::fromLocal8Bit(e.what());
        std::fprintf(stderr, "tsifrolov: %s\n", e.what());
        // Without a screen nobody could answer the dialog: the line above is
        // all the report there is.
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            QMessageBox::critical(nullptr, QStringLiteral("Цифролов"), message);
        return 1;
    }
}
