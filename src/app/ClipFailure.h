// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the user reads when the click's clip cannot be opened and the program
// cannot start: in Russian like every other window of the program, with the
// file and the reason, and its one button "ОК".
#pragma once

#include <QString>

#include <memory>

class QMessageBox;

// `failure` is the decoder's own line: "File not found", or the clip's path,
// ": " and what is wrong with the file.
std::unique_ptr<QMessageBox> clipFailureBox(const QString &clipPath, const QString &failure);
