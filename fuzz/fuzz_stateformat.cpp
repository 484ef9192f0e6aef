// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds arbitrary bytes to the state format's reader, as a damaged or
// hostile state file would. Beyond not crashing: whatever the reader
// accepts, the writer writes again in a form the reader accepts, and the
// values survive the trip, so that a file written at exit reads back.

#include "StateFormat.h"

#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace stateformat;

namespace {

// The members the writer can hold: a value of a storable kind in "data", or
// none at all. A text longer than a state keeps is damage to the restore,
// which never hands it to the writer.
QList<Member> storable(const QJsonObject &state)
{
    QList<Member> members;
    for (auto it = state.begin(); it != state.end(); ++it) {
        if (!it->isObject())
            continue;
        const QJsonObject member = it->toObject();
        if (!member.contains(QLatin1String("data"))) {
            members.append({it.key(), std::monostate{}});
            continue;
        }
        const QJsonValue data = member.value(QLatin1String("data"));
        if (data.isBool())
            members.append({it.key(), data.toBool()});
        else if (data.isString() && data.toString().size() <= MaxTextLength)
            members.append({it.key(), data.toString()});
        else if (data.isDouble() && std::isfinite(data.toDouble()))
            members.append({it.key(), data.toDouble()});
    }
    return members;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Result<QJsonObject> state =
        decodeBlock(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!state.ok())
        return 0; // damage, reported as such

    const QList<Member> members = storable(state.value());
    const Result<QByteArray> text = jsonObject(members);
    if (!text.ok())
        std::abort(); // the writer refuses what the reader let through
    for (const char c : text.value())
        if (quint8(c) >= 0x80)
            std::abort(); // the writer's text is plain ASCII
    // What was written and is not read back is a finding too.
    const Result<QByteArray> block = encodeBlock(members);
    const Result<QJsonObject> again = block.ok() ? decodeBlock(block.value()) : Result<QJsonObject>();
    if (!block.ok() || !again.ok() || storable(again.value()) != members)
        std::abort();
    return 0;
}
