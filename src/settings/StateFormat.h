// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The bytes of a window's state block: a length in 7-bit groups, then a JSON
// text in UTF-8. The writer is our own so that the bytes do not depend on the
// Qt version: no whitespace, and every character outside printable ASCII
// escaped, which keeps the file plain ASCII. Reading takes any valid JSON.
//
// Qt Core only: the fuzzer and the format tests use it without windows.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <stdexcept>
#include <variant>

namespace stateformat {

// Every fault of a block or of a value; its message goes to the debug log.
class StateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    explicit StateError(const QString &message);
};

// A component's value by kind; monostate is a value of no storable kind
// (a button's click binding), stored as an empty object.
using Value = std::variant<std::monostate, int, bool, double, QString, qint64>;

struct Member
{
    QString name;
    Value value;
    bool operator==(const Member &) const = default;
};

// The length N in groups of 7 bits, least significant first, the high bit
// set on every byte but the last.
QByteArray encodeLength(quint32 n);

// A JSON string literal, quotes included.
QByteArray jsonString(QStringView text);

// {"name":{"data":value},...} in member order. Throws StateError for a value
// JSON cannot hold (a non-finite number).
QByteArray jsonObject(const QList<Member> &members);

// The whole block: prefix and JSON text.
QByteArray encodeBlock(const QList<Member> &members);

// Reads the prefix, checks the UTF-8 and parses the text; throws StateError
// when any of it is damaged or the text is not an object.
QJsonObject decodeBlock(const QByteArray &block);

} // namespace stateformat
