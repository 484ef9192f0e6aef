// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The fair reference for the program's start-up and memory: the least window
// that shows text, with the program's toolkit, style, title and size, one
// label and one button. Its text starts what any desktop program with words
// on it pays for, Qt's font system (fontconfig, FreeType, HarfBuzz), and its
// button, a control a screen reader can reach, starts the accessibility
// bridge; the empty window does neither.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyleFactory>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QCoreApplication::setApplicationName(QStringLiteral("text_window"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Цифролов"));
    window.resize(1000, 550);
    QLabel label(QStringLiteral("Сколько будет 12 + 34?"), &window);
    label.move(20, 20);
    QPushButton button(QStringLiteral("Ответ"), &window);
    button.move(20, 60);
    window.show();
    return QApplication::exec();
}
