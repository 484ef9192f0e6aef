// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Every text of the three windows fits the control it is written on, with
// room to spare, in the fonts the windows really get and at the display
// scales a desktop offers: a caption that touches its frame at 100 % is cut
// at 150 %.
#include "DrillCore.h"
#include "FormLook.h"
#include "WindowsFixture.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QStyleOptionButton>

class TestCaptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void windowsUseTheDefaultFamily_data();
    void windowsUseTheDefaultFamily();
    void captionsFit_data();
    void captionsFit();

private:
    WindowsFixture fixture;
};

namespace {

// Room left on each side of a caption, in logical pixels.
constexpr qreal sideRoom = 2.0;

// The part of the control its text is drawn in, in logical pixels.
QRect textArea(QWidget *w)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        QStyle::SubElement element = QStyle::SE_PushButtonContents;
        if (qobject_cast<QRadioButton *>(w))
            element = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<QCheckBox *>(w))
            element = QStyle::SE_CheckBoxContents;
        return b->style()->subElementRect(element, &option, b);
    }
    return w->contentsRect();
}

// Texts the windows show besides their designed captions, at their longest.
QStringList runTimeTexts(const QString &name)
{
    if (name == u"Button12")
        return {drill::answerLook(drill::AnswerState::Waiting).text,
                drill::answerLook(drill::AnswerState::Right).text,
                drill::answerLook(drill::AnswerState::Wrong).text};
    if (name == u"LabelPr")
        return {QStringLiteral("Примеров: 9999")};
    if (name == u"LabelEr")
        return {QStringLiteral("Ошибок: 9999")};
    if (name == u"LabelTm")
        return {drill::timeText(99999, 1)};
    if (name == u"LabelX" || name == u"LabelY")
        return {QStringLiteral("999999")};
    if (name == u"LabelZ")
        return {QStringLiteral("9999999")};
    if (name == u"Label5")
        return {QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("*"), QStringLiteral(":")};
    return {};
}

} // namespace

void TestCaptions::initTestCase()
{
    fixture.setUp();
}

void TestCaptions::cleanupTestCase()
{
    fixture.tearDown();
}

// clang-format off
void TestCaptions::windowsUseTheDefaultFamily_data()
{
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<QString>("name");
    QTest::newRow("Цифролов") << 1 << "Button14";
    QTest::newRow("statistics") << 1 << "LabelPr";
    QTest::newRow("answer button") << 1 << "Button12";
    QTest::newRow("справка") << 1 << "ButtonHelp";
    QTest::newRow("Сброс статистики") << 2 << "Button3";
    QTest::newRow("a digit choice") << 2 << "RadioButton1";
    QTest::newRow("Звук") << 2 << "CheckBoxSound";
    QTest::newRow("help heading") << 3 << "Label1";
}
// clang-format on

// Where the first choice is installed, as on every machine with the
// program's dependencies, the windows use it, bold and plain alike.
void TestCaptions::windowsUseTheDefaultFamily()
{
    QFETCH(int, formNumber);
    QFETCH(QString, name);
    const QString wanted = formlook::defaultFamilies().first();
    if (!QFontDatabase::hasFamily(wanted))
        QSKIP(qPrintable(wanted + QStringLiteral(" is not installed")));
    QWidget *w = form(formNumber)->findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(QFontInfo(w->font()).family(), wanted);
}

// clang-format off
void TestCaptions::captionsFit_data()
{
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("scale");

    for (int n = 1; n <= 3; ++n) {
        for (QWidget *w : form(n)->findChildren<QWidget *>()) {
            if (w->window() != form(n) || w->objectName().isEmpty())
                continue;
            QStringList texts = runTimeTexts(w->objectName());
            if (texts.isEmpty()) {
                if (auto *b = qobject_cast<QAbstractButton *>(w))
                    texts.append(b->text());
                else if (auto *l = qobject_cast<QLabel *>(w))
                    texts.append(l->text());
            }
            for (const QString &text : std::as_const(texts)) {
                if (text.isEmpty())
                    continue;
                for (const qreal scale : {1.0, 1.5, 2.0})
                    QTest::addRow("%d %s \"%s\" at %d %%", n, qPrintable(w->objectName()), qPrintable(text),
                                  int(scale * 100))
                        << n << w->objectName() << text << scale;
            }
        }
    }
}
// clang-format on

// The text is measured as it is drawn at the scale: in the control's font
// at the scale's device pixel size, whose glyphs are hinted to the device
// pixels, and brought back to logical pixels.
void TestCaptions::captionsFit()
{
    QFETCH(int, formNumber);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(qreal, scale);

    QWidget *w = form(formNumber)->findChild<QWidget *>(name);
    QVERIFY(w);
    QFont font = w->font();
    font.setPixelSize(qRound(font.pixelSize() * scale));
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(text) / scale;
    const qreal height = metrics.height() / scale;
    const QRect area = textArea(w);

    // The credits line is sized to its text: it needs no room beside it.
    const qreal room = name == u"Label1" && formNumber == 1 ? 0.0 : 2 * sideRoom;
    QVERIFY2(width + room <= area.width() + 0.5,
             qPrintable(QStringLiteral("%1 px of text in %2 (%3) for %4 px of room")
                            .arg(width, 0, 'f', 1)
                            .arg(QFontInfo(font).family())
                            .arg(font.pixelSize())
                            .arg(area.width())));
    QVERIFY2(height <= area.height() + 0.5,
             qPrintable(QStringLiteral("%1 px high in %2 px").arg(height, 0, 'f', 1).arg(area.height())));
}

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
