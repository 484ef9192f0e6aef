// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ClipFailure.h"

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>

std::unique_ptr<QMessageBox> clipFailureBox(const QString &clipPath, const QString &failure)
{
    const QString path = QDir::toNativeSeparators(clipPath);
    // The decoder's line names the file first; the box names it on a line
    // of its own, so only the reason follows "Причина".
    QString reason = failure;
    if (reason.startsWith(path + QStringLiteral(": ")))
        reason.remove(0, path.size() + 2);
    else if (reason == QLatin1String("File not found"))
        reason = QStringLiteral("файла нет");

    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Цифролов"),
                                             QStringLiteral("Не удалось открыть звук щелчка, и программа "
                                                            "не может начать работу."),
                                             QMessageBox::Ok);
    box->setObjectName(QStringLiteral("ClipFailure"));
    box->setInformativeText(QStringLiteral("Файл: %1\nПричина: %2").arg(path, reason));
    // The same Cyrillic "ОК" as every other button of the program, not Qt's
    // untranslated default.
    box->button(QMessageBox::Ok)->setText(QStringLiteral("ОК"));
    return box;
}
