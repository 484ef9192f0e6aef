// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainForm.h"

#include "FormGeometry.h"

namespace bench {

// Turns the laid-out main form into plain integers for callers; both checks come before the first
// write, so a failure leaves the caller's struct untouched.
bool readMainForm(MainForm *form, std::string *error)
{
    const FormGeometry &geometry = formGeometry(Form::Main);
    if (!geometry.isValid()) {
        *error = geometry.errorString().toStdString();
        return false;
    }
    const QString erase = QStringLiteral("Button11");
    const QPoint at = geometry.clickPoint(erase);
    // A negative x is taken as the key not being found in the form.
    if (at.x() < 0) {
        *error = formFile(Form::Main).toStdString() + ": no " + erase.toStdString();
        return false;
    }
    form->width = geometry.size().width();
    form->height = geometry.size().height();
    form->eraseX = at.x();
    form->eraseY = at.y();
    return true;
}

} // namespace bench
