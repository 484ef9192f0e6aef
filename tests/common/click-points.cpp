// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Prints where to click each button, radio button and check box of the
// three windows, read from the forms as the end-to-end tests read them, for
// scripts that drive the real program with xdotool:
//
//     click-points [--rects] [SOURCE_DIR]
//     main Button14 115 15
//     settings RadioButton1 72 151
//     ...
//
// One line per control: the window (main, settings, help), the control's
// name in its form, and the point in logical pixels relative to the window.
// With --rects, every named control of the forms instead (labels too, for
// scripts that read what the program shows), with its rectangle in the
// window: "main LabelX 104 73 425 97" is x, y, width, height.
// Exits 1 with the reason on stderr when a form cannot be read or placed.

#include "FormGeometry.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool rects = args.removeAll(QStringLiteral("--rects")) > 0;
    const QString source = !args.isEmpty() ? args.first() : QStringLiteral(TSIFROLOV_SOURCE_DIR);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const std::pair<Form, const char *> windows[] = {
        {Form::Main, "main"}, {Form::Settings, "settings"}, {Form::Help, "help"}};
    for (const auto &[form, window] : windows) {
        const FormGeometry geometry(source + QLatin1Char('/') + formFile(form));
        if (!geometry.isValid()) {
            err << "click-points: " << geometry.errorString() << Qt::endl;
            return 1;
        }
        for (const FormGeometry::Control &c : geometry.controls()) {
            if (rects) {
                const QRect &r = c.rect;
                out << window << ' ' << c.name << ' ' << r.x() << ' ' << r.y() << ' ' << r.width() << ' '
                    << r.height() << '\n';
                continue;
            }
            if (c.className != u"QPushButton" && c.className != u"QRadioButton"
                && c.className != u"QCheckBox")
                continue;
            const QPoint p = geometry.clickPoint(c.name);
            out << window << ' ' << c.name << ' ' << p.x() << ' ' << p.y() << '\n';
        }
    }
    return 0;
}
