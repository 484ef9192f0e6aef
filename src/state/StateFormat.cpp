// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StateFormat.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

#include <QLocale>

#include <cmath>
#include <limits>

namespace stateformat {

// Takes seven bits at a time from the low end, so 300 leaves 0x2C, written as 0xAC, then 2,
// written as 0x02. Values below 0x80, zero included, skip the loop and take one byte.
QByteArray encodeLength(quint32 n)
{
    QByteArray out;
    while (n >= 0x80) {
        out.append(char((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.append(char(n));
    return out;
}

QByteArray jsonString(QStringView text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() + 2);
    out.append('"');
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        // The escapes, one a line.
        // clang-format off
        switch (c) {
        // Each continue goes to the next character of the loop, past the generic code below the
        // switch; a break here would write the character a second time.
        case u'"': out.append("\\\""); continue;
        case u'\\': out.append("\\\\"); continue;
        case u'/': out.append("\\/"); continue;
        case u'\b': out.append("\\b"); continue;
        case u'\t': out.append("\\t"); continue;
        case u'\n': out.append("\\n"); continue;
        case u'\f': out.append("\\f"); continue;
        case u'\r': out.append("\\r"); continue;
        default: break;
        }
        // clang-format on
        if (c < 0x20 || c > 0x7F) {
            out.append("\\u");
            out.append(hex[(c >> 12) & 0xF]);
            out.append(hex[(c >> 8) & 0xF]);
            out.append(hex[(c >> 4) & 0xF]);
            out.append(hex[c & 0xF]);
        } else {
            out.append(char(c));
        }
    }
    out.append('"');
    return out;
}

namespace {

// std::visit picks the overload for the kind held. Empty bytes mean "no value" to jsonObject; an
// empty text can't be mistaken for that, as it comes back as two quotes.
Result<QByteArray> jsonValue(const QString &name, const Value &value)
{
    struct Writer
    {
        const QString &name;
        Result<QByteArray> operator()(std::monostate) const { return QByteArray(); }
        Result<QByteArray> operator()(int v) const { return QByteArray::number(v); }
        Result<QByteArray> operator()(qint64 v) const { return QByteArray::number(v); }
        Result<QByteArray> operator()(bool v) const { return QByteArray(v ? "true" : "false"); }
        Result<QByteArray> operator()(const QString &v) const
        {
            if (Result<> length = checkTextLength(name, v); !length.ok())
                return Failure{length.reason()};
            return jsonString(v);
        }
        Result<QByteArray> operator()(double v) const
        {
            // QByteArray::number would write "nan" or "inf" here, which no JSON parser accepts.
            if (!std::isfinite(v))
                return Failure{QStringLiteral("The value of %1 is not a finite number").arg(name)};
            // The fewest digits that read back as the same double: 0.1 stays 0.1, and 2.0 becomes
            // 2, so the text doesn't tell a whole double from an int.
            return QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
        }
    };
    return std::visit(Writer{name}, value);
}

} // namespace

// A text of exactly MaxTextLength units passes.
Result<> checkTextLength(const QString &name, QStringView text)
{
    if (text.size() > MaxTextLength)
        return Failure{QStringLiteral("The text of %1 is %2 characters long, more than the %3 a state keeps")
                           .arg(name)
                           .arg(text.size())
                           .arg(MaxTextLength)};
    return {};
}

// The first member that fails ends the whole object, so no partial text is returned. An empty list
// gives {}.
Result<QByteArray> jsonObject(const QList<Member> &members)
{
    QByteArray out("{");
    bool first = true;
    for (const Member &m : members) {
        if (!first)
            out.append(',');
        first = false;
        out.append(jsonString(m.name));
        out.append(':');
        const Result<QByteArray> value = jsonValue(m.name, m.value);
        if (!value.ok())
            return Failure{value.reason()};
        const QByteArray &data = value.value();
        if (data.isEmpty())
            out.append("{}");
        else
            out.append("{\"data\":").append(data).append('}');
    }
    out.append('}');
    return out;
}

Result<QByteArray> encodeBlock(const QList<Member> &members)
{
    const Result<QByteArray> text = jsonObject(members);
    if (!text.ok())
        return text;
    // The prefix counts the bytes of the escaped text, not its characters.
    QByteArray block = encodeLength(quint32(text.value().size())) + text.value();
    // The limit covers the prefix too: at this size it takes three bytes, which leaves 1048573 for
    // the text.
    if (block.size() > MaxBlockBytes)
        return Failure{
            QStringLiteral("The state would take %1 bytes, more than a state file can").arg(block.size())};
    return block;
}

Result<QJsonObject> decodeBlock(const QByteArray &block)
{
    // A 32-bit length takes at most five groups of seven bits, and it is a
    // signed count: anything past 2^31 - 1 is damage, not a size.
    quint64 length = 0;
    // Moves past the prefix as it is read, and afterwards marks where the text starts.
    qsizetype pos = 0;
    for (int shift = 0;; shift += 7) {
        if (shift > 28)
            return Failure{QStringLiteral("The length prefix is longer than five bytes")};
        if (pos >= block.size())
            return Failure{QStringLiteral("The length prefix runs past the end of the state")};
        const auto byte = quint8(block.at(pos++));
        // Five groups can carry 35 bits, so the sum is kept in 64 bits for the range check below
        // to see the excess. 0xAC 0x02 gives 44 + 256 = 300.
        length |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
    }
    if (length > quint64(std::numeric_limits<qint32>::max()))
        return Failure{QStringLiteral("The length prefix %1 is out of range").arg(length)};
    // Only a shortage fails; bytes after the text are ignored.
    if (qsizetype(length) > block.size() - pos)
        return Failure{QStringLiteral("The state holds %1 bytes of text, not the %2 its prefix gives")
                           .arg(block.size() - pos)
                           .arg(length)};

    const QByteArray text = block.mid(pos, qsizetype(length));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(text);
    // The decoder converts when its result is stored in a QString, so the error can be asked for
    // only after that.
    if (utf8.hasError())
        return Failure{QStringLiteral("The state text is not valid UTF-8")};

    QJsonParseError error;
    // The error offset counts from the start of the JSON text, without the prefix.
    const QJsonDocument doc = QJsonDocument::fromJson(decoded.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return Failure{QStringLiteral("The state text is not JSON: %1 at offset %2")
                           .arg(error.errorString())
                           .arg(error.offset)};
    // An array parses without error, but object() would then return an empty object, and damage
    // would pass for a state without members.
    if (!doc.isObject())
        return Failure{QStringLiteral("The state text is not a JSON object")};
    return doc.object();
}

} // namespace stateformat
