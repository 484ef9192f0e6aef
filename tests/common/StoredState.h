// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a decoded state block keeps for one control of the settings window:
// the "data" of {"RadioButton5":{"data":true}}, undefined when the control
// or its data is missing. A radio button is marked in the block when its
// data is true.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

inline QJsonValue storedData(const QJsonObject &state, const QString &control)
{
    return state.value(control).toObject().value(QLatin1String("data"));
}
