// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppLog.h"
#include "AppWindows.h"
#include "AudioClickPlayer.h"
#include "ClickSound.h"
#include "ClipFailure.h"
#include "DisplayCheck.h"
#include "FormStyle.h"
#include "FreedMemory.h"
#include "MainWindow.h"
#include "PressWatcher.h"
#include "ProgramEnd.h"
#include "ShutdownSignals.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QMap>
#include <QMessageBox>
#include <QPainter>
#include <QPixmapCache>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

// The renderings built into the program, read when a size is asked for and
// not kept: the window system copies the icon when it is set, so holding the
// decoded pictures would only keep half a megabyte resident. They are read as
// PNG by name; a reader left to guess the format loads and asks each of Qt's
// image plugins (JPEG, GIF, ICO) first, for nothing.
class BuiltInIcon final : public QIconEngine
{
public:
    BuiltInIcon()
    {
        // :/icons/NxN/name.png
        QDirIterator files(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const int side = QFileInfo(path).dir().dirName().section(QLatin1Char('x'), 0, 0).toInt();
            if (side > 0)
                renderings.insert(side, path);
        }
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize actual = actualSize(size, mode, state);
        if (actual.isEmpty())
            return {};
        QImageReader reader(renderingFor(size), "png");
        reader.setAutoDetectImageFormat(false);
        if (reader.size() != actual)
            reader.setScaledSize(actual);
        QPixmap pixmap = QPixmap::fromImage(reader.read());
        if (mode != QIcon::Normal && !pixmap.isNull()) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        if (renderings.isEmpty())
            return {};
        const int side = renderings.contains(size.width()) ? size.width() : bestSide(size);
        return QSize(side, side).boundedTo(size);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : renderings.keys())
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine *clone() const override { return new BuiltInIcon(*this); }
    QString key() const override { return QStringLiteral("tsifrolov-builtin"); }
    bool isNull() override { return renderings.isEmpty(); }

private:
    // The smallest rendering at least as large as asked for, else the largest.
    int bestSide(const QSize &size) const
    {
        const auto it = renderings.lowerBound(qMax(size.width(), size.height()));
        return it != renderings.cend() ? it.key() : renderings.lastKey();
    }

    QString renderingFor(const QSize &size) const { return renderings.value(bestSide(size)); }

    QMap<int, QString> renderings; // side in pixels, resource path
};

// Whether the icon theme in use, or one it inherits, draws the program's icon
// its own way. hicolor does not count: it holds the very renderings built
// into the program, which the package installs there.
bool themeRestyles(const QString &name)
{
    QStringList themes{QIcon::themeName()};
    const QStringList bases = QIcon::themeSearchPaths();
    for (qsizetype i = 0; i < themes.size() && i < 16; ++i) {
        const QString &theme = themes.at(i);
        if (theme.isEmpty() || theme == QLatin1String("hicolor") || themes.indexOf(theme) < i)
            continue;
        for (const QString &base : bases) {
            const QString dir = base + QLatin1Char('/') + theme;
            if (!QFileInfo::exists(dir + QStringLiteral("/index.theme")))
                continue;
            QSettings index(dir + QStringLiteral("/index.theme"), QSettings::IniFormat);
            index.beginGroup(QStringLiteral("Icon Theme"));
            const QStringList folders = index.value(QStringLiteral("Directories")).toStringList()
                                        + index.value(QStringLiteral("ScaledDirectories")).toStringList();
            for (const QString &folder : folders)
                for (const char *suffix : {".png", ".svg", ".xpm"})
                    if (QFileInfo::exists(dir + QLatin1Char('/') + folder + QLatin1Char('/') + name
                                          + QLatin1String(suffix)))
                        return true;
            themes += index.value(QStringLiteral("Inherits")).toStringList();
        }
    }
    return false;
}

// A theme that restyles the icon has its way; otherwise the renderings built
// into the program serve, the same pictures the package puts into hicolor.
QIcon appIcon()
{
    const QString name = QStringLiteral(TSIFROLOV_APP_ID);
    if (themeRestyles(name))
        return QIcon::fromTheme(name, QIcon(new BuiltInIcon));
    return QIcon(new BuiltInIcon);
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
                // Making the windows and the first paint leave freed memory
                // in the middle of the heap, which the allocator keeps; once
                // they are done, hand it back (0.15 MiB, measured).
                QTimer::singleShot(0, [] { returnFreedMemory(); });
            });
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    ignoreBrokenPipes();
    applog::keepOwnLinesPlain();
    // Without a screen, one line that says what is missing instead of Qt's abort.
    displaycheck::watchPlatformStart();
    QApplication app(argc, argv);
    displaycheck::platformStarted();
    // Fusion, with marks and a focus ring sized for the windows' captions.
    QApplication::setStyle(new formlook::FormStyle);
    // Qt's styles keep each button background they draw in QPixmapCache, a
    // copy per button (every tinted button has a palette of its own) and per
    // state: 0.7 MiB for the main window's big keys. Drawn afresh each time
    // instead, measured with bench/click (which sets the same), a digit
    // key's repaint takes 0.4 ms more and the answer button's check with the
    // next problem 0.5 ms more, well within a frame, and the first paint,
    // which has nothing in the cache yet, 9 ms less.
    QPixmapCache::setCacheLimit(0);
    QCoreApplication::setApplicationName(QStringLiteral("tsifrolov"));
    // Qt's own dialogs (the file chooser that saves the history as CSV) in
    // the program's language, whatever the desktop's; where Qt's
    // translations are not installed they stay in English.
    QTranslator qtTranslation;
    if (qtTranslation.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                           QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslation);
    // Ties the windows to the installed .desktop file: on Wayland it is the
    // app id; on X11 the desktop matches WM_CLASS, which Qt takes from the
    // application name, with the file's StartupWMClass.
    QGuiApplication::setDesktopFileName(QStringLiteral(TSIFROLOV_APP_ID));

    // The clip is decoded before any window is made: a missing or
    // unplayable file ends the program before anything is shown.
    Result<DecodedClip> clip = decodeClip(ClickSound::clipPath());
    if (!clip.ok()) {
        const QString message = clip.reason();
        std::fprintf(stderr, "tsifrolov: %s\n", message.toUtf8().constData());
        // Without a screen nobody could answer the dialog: the line above is
        // all the report there is.
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            clipFailureBox(ClickSound::clipPath(), message)->exec();
        return 1;
    }

    int status = 0;
    {
        AppWindows windows(std::make_unique<AudioClickPlayer>(std::move(clip).value()));
        MainWindow *mainWindow = windows.mainWindow();
        // Qt's way out when the X server goes away is exit(1), past
        // everything below: the confirmed choices are written then too.
        const ExitHook writePendingState([&windows] { windows.storeNow(); });
        // A press on a button wakes the audio device for the click its release
        // makes, if that click will sound. It goes with the main window, before
        // the click it prepares.
        new PressWatcher(mainWindow, [&windows] { windows.click().prepare(); });
        mainWindow->installEventFilter(new IconAfterFirstPaint(&app));
        mainWindow->show();
        // Closing the main window is the one way out that keeps the settings
        // right; the system's ways to end the program take it too.
        const ShutdownSignals onSignal(
            [mainWindow] {
                mainWindow->close();
                QCoreApplication::quit();
            },
            [&windows] { windows.storeNow(); });
        status = QApplication::exec();
    }
    // The windows are gone and the settings written: the rest of the end
    // must not keep the process (see ProgramEnd.h).
    endWithin(CleanUpGrace, status);
    return status;
}
