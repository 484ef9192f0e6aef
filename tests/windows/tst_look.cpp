// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the eye gets, measured on the windows as they are drawn (the suite
// also runs at display scales of 150 % and 200 %): radio and check marks as
// large as their captions call for and outlined clearly against the window,
// a focus ring one can find, and an answer button whose text can be read in
// each of its three states.
#include "DrillCore.h"
#include "FormStyle.h"
#include "WindowsFixture.h"

#include <QImage>
#include <QLabel>
#include <QStyleOptionButton>

#include <cmath>

class TestLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void marks_data();
    void marks();
    void focusRing_data();
    void focusRing();
    void answerButton_data();
    void answerButton();

private:
    WindowsFixture fixture;
};

namespace {

qreal channel(int c)
{
    const qreal s = c / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// Relative luminance and contrast ratio as the accessibility guidelines
// define them.
qreal luminance(QRgb c)
{
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

qreal contrast(QRgb a, QRgb b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QImage shot(QWidget *w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void bringUp(QWidget *f)
{
    f->show();
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f));
}

} // namespace

void TestLook::initTestCase()
{
    fixture.setUp();
    for (int n = 1; n <= 3; ++n) {
        form(n)->show();
        QVERIFY(QTest::qWaitForWindowExposed(form(n)));
    }
}

void TestLook::cleanupTestCase()
{
    fixture.tearDown();
}

// clang-format off
void TestLook::marks_data()
{
    QTest::addColumn<QString>("name");
    for (int n : {1, 6, 7, 10, 11, 16})
        QTest::addRow("RadioButton%d", n) << QStringLiteral("RadioButton%1").arg(n);
    QTest::newRow("CheckBoxSound") << "CheckBoxSound";
}
// clang-format on

// The mark is what stands out at 3:1 or more from the window left of the
// caption: it must be 0.7 to 0.8 of the caption's em across, drawn around
// all its sides (the outline alone, unmarked, already stands out).
void TestLook::marks()
{
    QFETCH(QString, name);
    auto *b = settingsDialog()->findChild<QAbstractButton *>(name);
    QVERIFY(b);
    const bool wasChecked = b->isChecked();
    const bool wasEnabled = b->isEnabled();
    b->setEnabled(true);
    // Unmarked, so that only the outline is dark.
    if (auto *group = settingsDialog()->findChild<QRadioButton *>(name) ? b->group() : nullptr) {
        group->setExclusive(false);
        b->setChecked(false);
        group->setExclusive(true);
    } else {
        b->setChecked(false);
    }
    const QImage image = shot(b);
    b->setChecked(wasChecked);
    b->setEnabled(wasEnabled);

    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    const bool radio = qobject_cast<QRadioButton *>(b);
    const QRect caption = b->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, b);
    const qreal dpr = image.devicePixelRatio();
    const QRgb window = settingsDialog()->palette().color(QPalette::Window).rgb();
    QCOMPARE(image.pixel(0, 0), window);

    QRect mark;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < int(caption.left() * dpr); ++x)
            if (contrast(image.pixel(x, y), window) >= 3.0)
                mark |= QRect(x, y, 1, 1);
    QVERIFY2(!mark.isEmpty(), "no part of the mark stands out at 3:1");
    const qreal em = b->font().pixelSize();
    const qreal across = mark.width() / dpr / em;
    const qreal down = mark.height() / dpr / em;
    QVERIFY2(across >= 0.65 && across <= 0.85 && down >= 0.65 && down <= 0.85,
             qPrintable(QStringLiteral("mark %1 x %2 device pixels for a %3 px caption at %4")
                            .arg(mark.width())
                            .arg(mark.height())
                            .arg(em)
                            .arg(dpr)));
    // Outlined on every side: the middle row and column cross the outline
    // twice each.
    auto crossings = [&](bool row) {
        int count = 0;
        bool inside = false;
        const int n = row ? mark.width() : mark.height();
        for (int i = 0; i < n; ++i) {
            const QRgb c = row ? image.pixel(mark.left() + i, mark.center().y())
                               : image.pixel(mark.center().x(), mark.top() + i);
            const bool dark = contrast(c, window) >= 3.0;
            if (dark && !inside)
                ++count;
            inside = dark;
        }
        return count;
    };
    QCOMPARE(crossings(true), 2);
    QCOMPARE(crossings(false), 2);
}

// clang-format off
void TestLook::focusRing_data()
{
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<QString>("name");
    QTest::newRow("keypad key") << 1 << "Button5";
    QTest::newRow("answer button") << 1 << "Button12";
    QTest::newRow("Цифролов") << 1 << "Button14";
    QTest::newRow("выход") << 1 << "ButtonExit";
    QTest::newRow("ОК") << 2 << "Button1";
    QTest::newRow("a choice") << 2 << "RadioButton3";
    QTest::newRow("Звук") << 2 << "CheckBoxSound";
    QTest::newRow("help ОК") << 3 << "Button1";
}
// clang-format on

// The control drawn with and without the keyboard's focus: where they
// differ is the focus indicator, which must be at least 2 pixels wide and
// stand out at 3:1 from what is drawn there without it.
void TestLook::focusRing()
{
    QFETCH(int, formNumber);
    QFETCH(QString, name);
    QWidget *f = form(formNumber);
    bringUp(f);
    auto *w = f->findChild<QWidget *>(name);
    QVERIFY(w);
    // Another control holds the focus for the picture without it.
    QWidget *other = w->nextInFocusChain();
    while (other == w || !(other->focusPolicy() & Qt::TabFocus) || !other->isVisible())
        other = other->nextInFocusChain();
    other->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(other->hasFocus());
    // As after the user's Tab key: the focus is shown from now on.
    f->setAttribute(Qt::WA_KeyboardFocusChange);
    const QImage without = shot(w);
    w->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(w->hasFocus());
    const QImage with = shot(w);
    QCOMPARE(with.size(), without.size());

    // Along the middle row of what changed from the left, and its middle
    // column from the top: the first run of changed pixels is the ring's
    // side.
    const qreal dpr = with.devicePixelRatio();
    QRect changed;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    QVERIFY2(!changed.isEmpty(), "the focus changes nothing");
    auto side = [&](bool row) {
        const int n = row ? with.width() : with.height();
        int start = -1;
        int length = 0;
        qreal weakest = 100.0;
        for (int i = 0; i < n; ++i) {
            const QPoint p = row ? QPoint(i, changed.center().y()) : QPoint(changed.center().x(), i);
            const bool changed = with.pixel(p) != without.pixel(p);
            if (changed) {
                if (start < 0)
                    start = i;
                ++length;
                weakest = qMin(weakest, contrast(with.pixel(p), without.pixel(p)));
            } else if (start >= 0) {
                break;
            }
        }
        return std::pair{length, weakest};
    };
    for (const bool row : {true, false}) {
        const auto [length, weakest] = side(row);
        QVERIFY2(length >= 2 * dpr,
                 qPrintable(QStringLiteral("%1 changed device pixels across the ring's %2 side")
                                .arg(length)
                                .arg(QLatin1String(row ? "left" : "top"))));
        QVERIFY2(weakest >= 3.0, qPrintable(QStringLiteral("ring at %1:1").arg(weakest, 0, 'f', 2)));
    }
}

// clang-format off
void TestLook::answerButton_data()
{
    QTest::addColumn<int>("state"); // drill::AnswerState
    QTest::addColumn<int>("hueFrom");
    QTest::addColumn<int>("hueTo");
    QTest::newRow("waiting: yellow") << int(drill::AnswerState::Waiting) << 50 << 70;
    QTest::newRow("right: green") << int(drill::AnswerState::Right) << 90 << 150;
    QTest::newRow("wrong: red") << int(drill::AnswerState::Wrong) << -15 << 15;
}
// clang-format on

// The answer button in each state, reached as the user reaches it: every
// row of its face, from the top of the frame to the bottom, lets the
// design's text colour reach 4.5:1, and the face keeps the state's hue.
void TestLook::answerButton()
{
    QFETCH(int, state);
    QFETCH(int, hueFrom);
    QFETCH(int, hueTo);
    bringUp(mainWindow());
    session().newProblem();
    if (state == int(drill::AnswerState::Right))
        typeAnswer(QString::number(session().problem().z));
    else if (state == int(drill::AnswerState::Wrong))
        typeAnswer(QString::number(session().problem().z + 1));
    if (state != int(drill::AnswerState::Waiting))
        QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    const drill::AnswerLook look = drill::answerLook(drill::AnswerState(state));
    QCOMPARE(mainUi().Button12->text(), look.text);
    // The design's values stay the button's colours; only the drawing
    // lightens the tint.
    QCOMPARE(mainUi().Button12->palette().color(QPalette::Button), QColor::fromRgba(look.tint));
    QCOMPARE(mainUi().Button12->palette().color(QPalette::ButtonText), QColor::fromRgba(look.fontColour));
    // Not hovered, not focused: the face as it rests.
    QTest::mouseMove(mainUi().LabelX);
    mainUi().Button5->setFocus(Qt::MouseFocusReason);
    mainWindow()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    QTRY_VERIFY(!mainUi().Button12->underMouse());

    const QImage image = shot(mainUi().Button12);
    // For a person to look at: TSIFROLOV_LOOK_SHOTS=folder keeps the shots.
    if (const QString folder = qEnvironmentVariable("TSIFROLOV_LOOK_SHOTS"); !folder.isEmpty())
        image.save(
            QStringLiteral("%1/answer-%2-%3.png").arg(folder).arg(state).arg(image.devicePixelRatio()));
    const qreal dpr = image.devicePixelRatio();
    const QRgb text = look.fontColour;
    // Inside the frame: the face and the caption on it.
    const QRect inside =
        QRect(QPoint(0, 0), image.size()).adjusted(int(3 * dpr), int(3 * dpr), -int(3 * dpr), -int(3 * dpr));
    int textRows = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        // The face of a row is its commonest colour.
        QHash<QRgb, int> counts;
        bool hasText = false;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            ++counts[c];
            hasText = hasText || contrast(c, text) < 1.2;
        }
        QRgb face = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                face = it.key();
            }
        textRows += hasText;
        const qreal ratio = contrast(text, face);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("row %1: %2 on %3 is %4:1")
                                              .arg(y)
                                              .arg(QColor(text).name(), QColor(face).name())
                                              .arg(ratio, 0, 'f', 2)));
        const QColor faceColour(face);
        int hue = faceColour.hslHue();
        if (hue > 180)
            hue -= 360;
        QVERIFY2(
            hue >= hueFrom && hue <= hueTo && faceColour.hslSaturationF() >= 0.3,
            qPrintable(QStringLiteral("row %1: face %2, hue %3").arg(y).arg(faceColour.name()).arg(hue)));
    }
    // The caption was there to be read.
    QVERIFY(textRows >= int(10 * dpr));
}

QTEST_MAIN(TestLook)
#include "tst_look.moc"
