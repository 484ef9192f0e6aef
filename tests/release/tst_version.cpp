// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Every place outside CMake that names the program's version, read as the
// program, AppStream and dpkg read it, against the project version.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

namespace {

enum class Reader { CreditsLine, NewestRelease, ChangelogEntry };

QByteArray contents(const QString &relative)
{
    QFile f(QStringLiteral(TSIFROLOV_SOURCE_DIR "/") + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every "Версия: X" in the form's texts, as Designer stores them.
QStringList creditsVersions(const QByteArray &form)
{
    static const QRegularExpression version(QStringLiteral("Версия:\\s*(\\S+)"));
    QStringList found;
    QXmlStreamReader xml(form);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("string")) {
            const QString text = xml.readElementText();
            for (const QRegularExpressionMatch &m : version.globalMatch(text))
                found.append(m.captured(1));
        }
    }
    if (xml.hasError())
        return {QStringLiteral("XML error: ") + xml.errorString()};
    return found;
}

// AppStream lists releases newest first: the first one is this version.
QStringList newestRelease(const QByteArray &metainfo)
{
    QXmlStreamReader xml(metainfo);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("release"))
            return {xml.attributes().value(QLatin1String("version")).toString()};
    }
    return {};
}

// The top entry of debian/changelog, "tsifrolov (EPOCH:UPSTREAM-REVISION) ...",
// reduced to the upstream version as dpkg defines it.
QStringList changelogUpstream(const QByteArray &changelog)
{
    static const QRegularExpression entry(QStringLiteral("^tsifrolov \\((?:\\d+:)?(.+)-[^-]+\\) "));
    const QRegularExpressionMatch m = entry.match(QString::fromUtf8(changelog.left(changelog.indexOf('\n'))));
    return m.hasMatch() ? QStringList{m.captured(1)} : QStringList{};
}

} // namespace

Q_DECLARE_METATYPE(Reader)

class TestVersion : public QObject
{
    Q_OBJECT

private slots:
    void sameVersionEverywhere_data();
    void sameVersionEverywhere();
};

// clang-format off
void TestVersion::sameVersionEverywhere_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<Reader>("reader");

    // Every form, wherever the windows' files move: a second, stale credits
    // line would be shown just the same.
    QStringList forms;
    QDirIterator it(QStringLiteral(TSIFROLOV_SOURCE_DIR "/src"), {QStringLiteral("*.ui")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        forms.append(QDir(QStringLiteral(TSIFROLOV_SOURCE_DIR)).relativeFilePath(it.next()));

    QTest::newRow("credits line of the forms") << forms << Reader::CreditsLine;
    QTest::newRow("newest release in the metainfo")
        << QStringList{QStringLiteral("data/io.github.tsifrolov.Tsifrolov.metainfo.xml")} << Reader::NewestRelease;
    QTest::newRow("Debian package version")
        << QStringList{QStringLiteral("debian/changelog")} << Reader::ChangelogEntry;
}
// clang-format on

void TestVersion::sameVersionEverywhere()
{
    QFETCH(QStringList, files);
    QFETCH(Reader, reader);

    QVERIFY(!files.isEmpty());
    QStringList versions;
    for (const QString &file : files) {
        const QByteArray text = contents(file);
        QVERIFY2(!text.isEmpty(), qPrintable(file));
        switch (reader) {
        case Reader::CreditsLine:
            versions += creditsVersions(text);
            break;
        case Reader::NewestRelease:
            versions += newestRelease(text);
            break;
        case Reader::ChangelogEntry:
            versions += changelogUpstream(text);
            break;
        }
    }
    QCOMPARE(versions, QStringList{QStringLiteral(TSIFROLOV_VERSION)});
}

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
