// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The reference for the program's start-up, memory and idle figures: the
// least a Qt Widgets program of the same toolkit, style and window size does,
// an empty top-level window titled like the program's.

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QCoreApplication::setApplicationName(QStringLiteral("bare_window"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Цифролов"));
    window.resize(1000, 550);
    window.show();
    return QApplication::exec();
}
