#include "AppForms.h"
#include "SdlClickPlayer.h"
#include "Unit1.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QCoreApplication::setApplicationName(QStringLiteral("tsifrolov"));

    // The main window's creation opens the clip through this; a missing or
    // unplayable file throws from there, before any window is shown.
    TForm1::playerFactory() = [](const QString &path) -> std::unique_ptr<ClickPlayer> {
        return std::make_unique<SdlClickPlayer>(path);
    };

    try {
        AppForms forms;
        Form1->show();
        return QApplication::exec();
    } catch (const std::exception &e) {
        const QString message = QString::fromLocal8Bit(e.what());
        std::fprintf(stderr, "tsifrolov: %s\n", e.what());
        QMessageBox::critical(nullptr, QStringLiteral("Цифролов"), message);
        return 1;
    }
}
