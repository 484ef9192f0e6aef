// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The state block's bytes: the length prefix, the JSON writer's escapes and
// number forms, and the reader's refusal of every kind of damage.

#include "StateFormat.h"

#include <QJsonArray>
#include <QTest>

using namespace stateformat;

// Each check is a pair of slots: a _data slot fills a table of inputs and expected results, and
// the slot of the same name runs once per row. The writer is tested from the inside out, from
// encodeLength and jsonString through jsonObject to encodeBlock, and decodeBlock is then given
// both damaged blocks and the writer's own output. The rows are independent, as the class keeps no
// state between them.
class TestStateFormat : public QObject
{
    Q_OBJECT

private slots:
    void lengthPrefix_data();
    void lengthPrefix();
    void stringEscapes_data();
    void stringEscapes();
    void valueForms_data();
    void valueForms();
    void nonFiniteNumberFailsTheStore_data();
    void nonFiniteNumberFailsTheStore();
    void decodeDamage_data();
    void decodeDamage();
    void roundTripOfEveryCodeUnit();
    void storeLimits_data();
    void storeLimits();
};

// clang-format off
void TestStateFormat::lengthPrefix_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<QByteArray>("bytes");

    // The size is given because a QByteArray built from a plain literal ends at the first NUL and
    // would be empty here, while length 0 still takes one byte.
    QTest::newRow("0") << 0u << QByteArray("\x00", 1);
    QTest::newRow("1") << 1u << QByteArray("\x01");
    QTest::newRow("127, last one-byte") << 127u << QByteArray("\x7F");
    QTest::newRow("128, first two-byte") << 128u << QByteArray("\x80\x01");
    // Seven bits per byte, lowest group first, with the high bit set while more follow: 300 is 2 *
    // 128 + 44, so 0x2C | 0x80 = 0xAC, then 0x02.
    QTest::newRow("300") << 300u << QByteArray("\xAC\x02");
    QTest::newRow("1032, the designed settings") << 1032u << QByteArray("\x88\x08");
    QTest::newRow("16383") << 16383u << QByteArray("\xFF\x7F");
    QTest::newRow("16384") << 16384u << QByteArray("\x80\x80\x01");
    // 31 bits fill four groups of seven and leave three bits over, hence 0x07 in the fifth byte.
    QTest::newRow("2^31-1, five bytes") << 2147483647u << QByteArray("\xFF\xFF\xFF\xFF\x07");
}
// clang-format on

void TestStateFormat::lengthPrefix()
{
    QFETCH(quint32, length);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodeLength(length).toHex(' '), bytes.toHex(' '));
}

// clang-format off
void TestStateFormat::stringEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("plain") << QStringLiteral("abc 123 [x]") << QByteArray(R"("abc 123 [x]")");
    QTest::newRow("empty") << QString() << QByteArray(R"("")");
    QTest::newRow("quote, backslash, solidus")
        << QStringLiteral("a\"b\\c/d") << QByteArray(R"("a\"b\\c\/d")");
    QTest::newRow("named controls")
        << QStringLiteral("\b\t\n\f\r") << QByteArray(R"("\b\t\n\f\r")");
    // The view needs its length of 4 because the text starts with a NUL. These controls have no
    // short escape such as \t, so they are spelled with four hex digits, and the case of B and F
    // matters to the byte comparison.
    QTest::newRow("other controls, upper-case hex")
        << QStringView(u"\u0000\u0001\u000B\u001F", 4).toString() << QByteArray(R"("\u0000\u0001\u000B\u001F")");
    // This row and the next fix the border: 0x7F is still written raw, and 0x80 is the first unit
    // above it to be escaped.
    QTest::newRow("DEL stays as it is") << QString::fromUtf16(u"\u007F") << QByteArray("\"\x7F\"");
    QTest::newRow("first above DEL") << QString::fromUtf16(u"\u0080\u00AB\u00FF")
                                     << QByteArray(R"("\u0080\u00AB\u00FF")");
    QTest::newRow("Cyrillic") << QStringLiteral("Жё") << QByteArray(R"("\u0416\u0451")");
    QTest::newRow("euro sign") << QStringLiteral("€") << QByteArray(R"("\u20AC")");
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00, and each half is escaped on its own.
    QTest::newRow("outside the BMP as two code units")
        << QStringLiteral("😀") << QByteArray(R"("\uD83D\uDE00")");
}
// clang-format on

void TestStateFormat::stringEscapes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, json);
    QCOMPARE(jsonString(text), json);
}

// clang-format off
void TestStateFormat::valueForms_data()
{
    QTest::addColumn<QList<Member>>("members");
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("no members") << QList<Member>{} << QByteArray("{}");
    // A monostate member keeps its name but gets an object without "data", so a reader can tell it
    // from a member holding false or an empty text.
    QTest::newRow("no storable value")
        << QList<Member>{{QStringLiteral("Button1"), std::monostate{}}} << QByteArray(R"({"Button1":{}})");
    QTest::newRow("booleans")
        << QList<Member>{{QStringLiteral("A"), true}, {QStringLiteral("B"), false}}
        << QByteArray(R"({"A":{"data":true},"B":{"data":false}})");
    // The minimum is written as a subtraction because 2147483648 does not fit an int literal. The
    // other number is 2^53 + 1, which a double cannot hold: a detour through double would end in
    // 992.
    QTest::newRow("integers")
        << QList<Member>{{QStringLiteral("I"), -2147483647 - 1}, {QStringLiteral("L"), qint64(9007199254740993)}}
        << QByteArray(R"({"I":{"data":-2147483648},"L":{"data":9007199254740993}})");
    // A whole number loses its fraction: 3.0 is written as 3, so the text no longer shows that it
    // was floating point.
    QTest::newRow("floating point, shortest exact form")
        << QList<Member>{{QStringLiteral("F"), 0.1}, {QStringLiteral("G"), -2.5}, {QStringLiteral("H"), 3.0}}
        << QByteArray(R"({"F":{"data":0.1},"G":{"data":-2.5},"H":{"data":3}})");
    QTest::newRow("text, and a name that needs escaping")
        << QList<Member>{{QStringLiteral("Метка/1"), QStringLiteral("x")}}
        << QByteArray(R"({"\u041C\u0435\u0442\u043A\u0430\/1":{"data":"x"}})");
}
// clang-format on

void TestStateFormat::valueForms()
{
    QFETCH(QList<Member>, members);
    QFETCH(QByteArray, json);
    QCOMPARE(jsonObject(members).value(), json);
    // Whatever we write, Qt's parser reads back as an object.
    const QJsonObject back = decodeBlock(encodeBlock(members).value()).value();
    // Only the number of members is compared, so the names within a row must differ: equal names
    // would collapse into one in a QJsonObject.
    QCOMPARE(back.size(), members.size());
}

// clang-format off
void TestStateFormat::nonFiniteNumberFailsTheStore_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("nan") << qQNaN();
    QTest::newRow("inf") << qInf();
    QTest::newRow("-inf") << -qInf();
}
// clang-format on

void TestStateFormat::nonFiniteNumberFailsTheStore()
{
    QFETCH(double, value);
    // JSON has no spelling for NaN or infinity. A good member stands before the bad one to show
    // that a failure drops the whole block and leaves no half-written text in the result.
    const QList<Member> members{{QStringLiteral("Label1"), QStringLiteral("ok")},
                                {QStringLiteral("Spin"), value}};
    const Result<QByteArray> block = encodeBlock(members);
    QVERIFY(!block.ok());
    QVERIFY(block.value().isEmpty());
}

// clang-format off
void TestStateFormat::decodeDamage_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("error"); // empty: decodes

    // With no bytes at all there is not even a prefix to finish, so this gives the same error as
    // the next row, where both bytes announce another one.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("runs past the end");
    QTest::newRow("prefix runs past the end") << QByteArray("\x80\x80") << QStringLiteral("runs past the end");
    QTest::newRow("prefix of six bytes")
        << QByteArray("\xFF\xFF\xFF\xFF\xFF\x01{}") << QStringLiteral("longer than five bytes");
    // Five bytes are an allowed length, so this gets past the check of the row above. The value is
    // 2^32 - 1, however, and fails on range instead.
    QTest::newRow("prefix beyond 2^31-1")
        << QByteArray("\xFF\xFF\xFF\xFF\x0F{}") << QStringLiteral("out of range");
    QTest::newRow("length larger than the rest") << QByteArray("\x0A{}") << QStringLiteral("not the 10");
    // The length is right in this row and the next two, so the text check is what refuses them.
    // Here: six bytes up to the opening quote, two bad ones, then the quote and brace make 10 =
    // 0x0A. 0xC3 starts a two-byte sequence that 0x28 cannot continue.
    QTest::newRow("invalid UTF-8") << QByteArray("\x0A{\"a\":\"\xC3\x28\"}")
                                   << QStringLiteral("not valid UTF-8");
    // 0xC0 0xAF spells "/" (0x2F) in two bytes where one is enough, which UTF-8 forbids.
    QTest::newRow("overlong UTF-8 solidus")
        << QByteArray("\x0A{\"a\":\"\xC0\xAF\"}") << QStringLiteral("not valid UTF-8");
    QTest::newRow("UTF-8 encoded surrogate")
        << QByteArray("\x0B{\"a\":\"\xED\xA0\x80\"}") << QStringLiteral("not valid UTF-8");
    QTest::newRow("garbage") << QByteArray("\x05hello") << QStringLiteral("not JSON");
    QTest::newRow("cut-off object") << QByteArray("\x05{\"a\":") << QStringLiteral("not JSON");
    QTest::newRow("array") << QByteArray("\x02[]") << QStringLiteral("not a JSON object");
    // Refused by the parser or as a non-object, depending on the Qt version.
    QTest::newRow("string") << QByteArray("\x04\"ab\"") << QStringLiteral("JSON");
    // The prefix alone decides what is read: length 0 leaves an empty text, and the braces after
    // it do not rescue the block.
    QTest::newRow("zero length") << QByteArray("\x00{}", 3) << QStringLiteral("not JSON");

    QTest::newRow("whitespace and raw UTF-8 from another writer")
        << QByteArray("\x16{ \"a\" : \"\xD0\x96\" , \"b\":1 }") << QString();
    QTest::newRow("bytes after the text are not read") << QByteArray("\x02{}garbage") << QString();
}
// clang-format on

void TestStateFormat::decodeDamage()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, error);
    const Result<QJsonObject> object = decodeBlock(block);
    // Both outcomes are checked against the row: decoding needs an empty error, refusal a matching
    // one. The match is on a part of the reason, so the wording around it may change.
    if (object.ok()) {
        QVERIFY2(error.isEmpty(), "decoded a damaged block");
    } else {
        QVERIFY2(!error.isEmpty(), qPrintable(object.reason()));
        QVERIFY2(object.reason().contains(error), qPrintable(object.reason()));
    }
}

void TestStateFormat::roundTripOfEveryCodeUnit()
{
    // Every BMP code unit but the lone surrogates, plus a pair: whatever a
    // label can hold comes back unchanged and the bytes stay ASCII. A text
    // holds at most MaxTextLength units, so they are spread over members.
    QString all;
    for (char16_t c = 0; c < 0xD800; ++c)
        all.append(QChar(c));
    // The counter is wider than the units it produces: a char16_t wraps from 0xFFFF to 0, so the
    // loop would not end.
    for (char32_t c = 0xE000; c <= 0xFFFF; ++c)
        all.append(QChar(char16_t(c)));
    all.append(QStringLiteral("😀"));

    QList<Member> members;
    // With 4096 units to a text, the 63490 units make 16 members. The pair starts at unit 63488,
    // which is 15 * 4096 + 2048, so it is not cut in two. A change to the characters or the limit
    // must keep it that way.
    for (qsizetype at = 0; at < all.size(); at += MaxTextLength)
        members.append({QStringLiteral("Label%1").arg(members.size()), all.mid(at, MaxTextLength)});
    const QByteArray block = encodeBlock(members).value();
    const QByteArray text = jsonObject(members).value();
    QVERIFY(block.endsWith(text));
    // Only the JSON text is checked for ASCII, since the prefix of a text this long has bytes with
    // the high bit set.
    for (const char b : text)
        QVERIFY(quint8(b) < 0x80);
    const QJsonObject back = decodeBlock(block).value();
    for (const Member &m : std::as_const(members))
        QCOMPARE(back.value(m.name).toObject().value(QLatin1String("data")).toString(),
                 std::get<QString>(m.value));
}

// clang-format off
void TestStateFormat::storeLimits_data()
{
    // Texts of the given length in as many members, each unit one that the
    // writer spells with six bytes; what encodeBlock says (empty: it
    // writes a block that reads back).
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("error");

    const int limit = int(MaxTextLength);
    // {"LabelNN":{"data":"..."}} and a comma: 21 bytes around each text.
    const int fit = int((MaxBlockBytes - 8) / (6 * limit + 21));
    QTest::newRow("a text at the limit") << 1 << limit << QString();
    QTest::newRow("a text one over the limit") << 1 << limit + 1 << QStringLiteral("more than the 4096");
    // The division rounds down, so this row and the next, with one member more, lie on the two
    // sides of the block limit.
    QTest::newRow("as many texts at the limit as a block holds") << fit << limit << QString();
    QTest::newRow("one text more than a block holds")
        << fit + 1 << limit << QStringLiteral("more than a state file can");
}
// clang-format on

void TestStateFormat::storeLimits()
{
    QFETCH(int, members);
    QFETCH(int, length);
    QFETCH(QString, error);
    QList<Member> list;
    // The number is padded to two digits to keep all names equally long, which the size sum in the
    // data slot relies on. U+0416 is a unit that is written as six bytes.
    for (int i = 0; i < members; ++i)
        list.append(
            {QStringLiteral("Label%1").arg(i, 2, 10, QLatin1Char('0')), QString(length, QChar(0x0416))});
    const Result<QByteArray> block = encodeBlock(list);
    if (block.ok()) {
        QVERIFY2(error.isEmpty(), "wrote what the reader is not meant to take");
        QVERIFY(block.value().size() <= MaxBlockBytes);
        const QJsonObject back = decodeBlock(block.value()).value();
        QCOMPARE(back.size(), members);
        // The last member is the one a cut at the end would hit, so its full length is checked as
        // well as the member count.
        QCOMPARE(back.value(list.last().name).toObject().value(QLatin1String("data")).toString().size(),
                 length);
    } else {
        QVERIFY2(!error.isEmpty(), qPrintable(block.reason()));
        QVERIFY2(block.reason().contains(error), qPrintable(block.reason()));
    }
}

// No application object is created, as nothing here needs a window or an event loop.
QTEST_APPLESS_MAIN(TestStateFormat)
#include "tst_stateformat.moc"
