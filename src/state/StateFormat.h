// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The bytes of a window's state block: a length in 7-bit groups, then a JSON
// text in UTF-8. The writer is our own so that the bytes do not depend on the
// Qt version: no whitespace, and every character outside printable ASCII
// escaped, which keeps the file plain ASCII. Reading takes any valid JSON.
//
// Whatever the writer writes, the reader takes back: a block larger than a
// state file may be is never written, and a text longer than a label needs is
// damage both ways. The writer escapes every character outside ASCII as six
// bytes, so an 800 KB file of Cyrillic would come back three times larger,
// past the reader's limit, if texts were unbounded.
//
// Qt Core only: the fuzzer and the format tests use it without windows.
#pragma once

#include "Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <variant>

namespace stateformat {

// The largest block, and so the largest state file, that is read or written.
// The settings window's state is about a kilobyte.
inline constexpr qint64 MaxBlockBytes = 1 << 20;

// The longest text a component may keep, in UTF-16 code units. The settings
// window's labels hold a few dozen; the four of them at this limit, each unit
// escaped as six bytes, still take less than a tenth of a block.
inline constexpr qsizetype MaxTextLength = 4096;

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

// Fails when the text of the named component is longer than MaxTextLength;
// the restore and the store ask the same.
Result<> checkTextLength(const QString &name, QStringView text);

// {"name":{"data":value},...} in member order. Fails for a value JSON cannot
// hold (a non-finite number) or a text over MaxTextLength.
Result<QByteArray> jsonObject(const QList<Member> &members);

// The whole block: prefix and JSON text. Fails when it would be larger than
// MaxBlockBytes.
Result<QByteArray> encodeBlock(const QList<Member> &members);

// Reads the prefix, checks the UTF-8 and parses the text; fails when any of
// it is damaged or the text is not an object.
Result<QJsonObject> decodeBlock(const QByteArray &block);

} // namespace stateformat
