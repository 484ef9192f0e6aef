// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The windows as laid out: every control where it belongs, with its size,
// font and text, so that a slip in a form file shows up here and not on a
// user's screen.
#include "FormGeometry.h"
#include "WindowsFixture.h"

#include <QAccessible>
#include <QFontInfo>
#include <QLabel>
#include <QStyleOptionButton>
#include <QWindow>

class TestLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void controls_data();
    void controls();
    void colours_data();
    void colours();
    void fontFallbacks_data();
    void fontFallbacks();
    void panels();
    void anchorsFollowTheWindow();
    void clickPoints_data();
    void clickPoints();
    void labelsArePlainText();
    void credits();
    void displayScale();

private:
    WindowsFixture fixture;
};

namespace {

QWidget *control(int formNumber, const QString &name)
{
    return form(formNumber)->findChild<QWidget *>(name);
}

QString textOf(const QWidget *w)
{
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    return {};
}

} // namespace

void TestLayout::initTestCase()
{
    fixture.setUp();
    for (int n = 1; n <= 3; ++n) {
        form(n)->show();
        QVERIFY(QTest::qWaitForWindowExposed(form(n)));
    }
}

void TestLayout::cleanupTestCase()
{
    fixture.tearDown();
}

// clang-format off
void TestLayout::controls_data()
{
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("text");  // "*" where the text changes at run time

    auto row = [](int f, const char *name, QRect r, int px, bool bold, const QString &text) {
        QTest::addRow("%d %s", f, name) << f << QString::fromLatin1(name) << r << px << bold << text;
    };
    // Main window, top panel.
    row(1, "Button14", {3, 3, 225, 25}, 18, true, QStringLiteral("Цифролов"));
    row(1, "LabelPr", {235, 4, 171, 23}, 16, true, QStringLiteral("Примеров: 0"));
    row(1, "LabelEr", {411, 4, 131, 23}, 16, true, QStringLiteral("Ошибок: 0"));
    row(1, "LabelTm", {548, 4, 441, 23}, 16, true, QStringLiteral("Время [сек]: 0"));
    // Problem area.
    row(1, "LabelX", {104, 73, 425, 97}, 80, true, QStringLiteral("*"));
    row(1, "LabelY", {96, 153, 433, 97}, 80, true, QStringLiteral("*"));
    row(1, "Label5", {16, 82, 65, 145}, 80, true, QStringLiteral("+"));
    row(1, "Label6", {16, 216, 65, 145}, 80, true, QStringLiteral("="));
    row(1, "LabelZ", {96, 245, 433, 97}, 80, true, QString());
    row(1, "ButtonVN", {224, 8, 305, 44}, 36, false, QStringLiteral("Показать числа"));
    row(1, "Button12", {8, 369, 529, 100}, 28, false, QStringLiteral("Дать ответ"));
    const int cols[] = {547, 667, 787};
    const int rows[] = {11, 131, 251, 369};
    const char *keys[4][3] = {{"Button1", "Button2", "Button3"},
                              {"Button4", "Button5", "Button6"},
                              {"Button7", "Button8", "Button9"},
                              {"Button10", "Button0", "Button11"}};
    const char *captions[4][3] = {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"X", "0", "<"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            const QString caption = QString::fromLatin1(captions[r][c]);
            row(1, keys[r][c], {cols[c], rows[r], 100, 100}, caption.at(0).isDigit() ? 64 : 36,
                false, caption);
        }
    // Bottom panel.
    row(1, "ButtonHelp", {763, 3, 105, 30}, 16, false, QStringLiteral("справка"));
    row(1, "ButtonExit", {883, 3, 105, 30}, 16, false, QStringLiteral("выход"));

    // Settings window.
    row(2, "Label1", {16, 24, 273, 41}, 36, false, QStringLiteral("Настройки"));
    row(2, "Button3", {312, 24, 241, 41}, 24, true, QStringLiteral("Сброс статистики"));
    row(2, "Label4", {40, 80, 401, 49}, 30, false, QStringLiteral("Количество цифр:"));
    row(2, "Label2", {40, 176, 545, 49}, 30, false, QStringLiteral("Арифметическая операция:"));
    row(2, "Label3", {40, 280, 545, 49}, 30, false, QStringLiteral("Скрыть числа через [сек]:"));
    row(2, "CheckBoxSound", {40, 392, 353, 49}, 30, false, QStringLiteral("Звук"));
    row(2, "Button1", {16, 472, 185, 41}, 24, true, QStringLiteral("ОК"));
    row(2, "Button2", {224, 472, 185, 41}, 24, true, QStringLiteral("Отмена"));
    const int xs[] = {64, 145, 227, 308, 390, 472};
    const char *digits[] = {"1", "2", "3", "4", "5", "6"};
    const char *ops[] = {"+", "-", "*", ":"};
    const char *delays[] = {"0", "1", "2", "3", "5", "10"};
    for (int i = 0; i < 6; ++i) {
        row(2, qPrintable(QStringLiteral("RadioButton%1").arg(i + 1)), {xs[i], 126, 57, 50}, 24,
            false, QString::fromLatin1(digits[i]));
        row(2, qPrintable(QStringLiteral("RadioButton%1").arg(i + 11)), {xs[i], 326, 57, 50}, 24,
            false, QString::fromLatin1(delays[i]));
    }
    for (int i = 0; i < 4; ++i)
        row(2, qPrintable(QStringLiteral("RadioButton%1").arg(i + 7)), {xs[i], 222, 57, 50}, 36,
            false, QString::fromLatin1(ops[i]));

    // Help window.
    row(3, "Label1", {16, 24, 609, 41}, 36, false, QStringLiteral("Краткая справка"));
    row(3, "Memo1", {16, 72, 609, 329}, 16, false, QString());
    row(3, "Button1", {16, 408, 185, 41}, 24, true, QStringLiteral("ОК"));
}
// clang-format on

void TestLayout::controls()
{
    QFETCH(int, formNumber);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(QString, text);

    QWidget *w = control(formNumber, name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->font().pixelSize(), pixelSize);
    QCOMPARE(w->font().bold(), bold);
    if (text != u"*" && !qobject_cast<QPlainTextEdit *>(w))
        QCOMPARE(textOf(w), text);
    // A screen reader has something to call every control by: its caption,
    // or for the help text a name of its own.
    const QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    QVERIFY2(iface, qPrintable(name));
    QVERIFY2(!iface->text(QAccessible::Name).isEmpty() || qobject_cast<QLabel *>(w),
             qPrintable(name + QStringLiteral(" has no accessible name")));
}

// clang-format off
void TestLayout::colours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("colour");

    for (const char *label : {"LabelPr", "LabelEr", "LabelTm"})
        QTest::newRow(label) << QString::fromLatin1(label) << int(QPalette::WindowText)
                             << QColor(0xFFA52A2Au);
    QTest::newRow("LabelZ") << "LabelZ" << int(QPalette::WindowText) << QColor(0xFF0000FFu);
    QTest::newRow("Button12") << "Button12" << int(QPalette::Button) << QColor(0xFFFFFF00u);
    for (int i = 0; i <= 11; ++i)
        QTest::addRow("Button%d", i) << QStringLiteral("Button%1").arg(i) << int(QPalette::Button)
                                     << QColor(0xFFFFFF00u);
}
// clang-format on

void TestLayout::colours()
{
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QColor, colour);
    QWidget *w = control(1, name);
    QVERIFY(w);
    for (auto group : {QPalette::Active, QPalette::Inactive})
        QCOMPARE(w->palette().color(group, QPalette::ColorRole(role)), colour);
}

// clang-format off
void TestLayout::fontFallbacks_data()
{
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("monospaced");
    QTest::newRow("LabelX") << 1 << "LabelX" << true;
    QTest::newRow("LabelZ") << 1 << "LabelZ" << true;
    QTest::newRow("digit key") << 1 << "Button7" << true;
    QTest::newRow("X key") << 1 << "Button10" << true;
    QTest::newRow("help text") << 3 << "Memo1" << false;
}
// clang-format on

// Where the designed families are missing, their stand-ins keep the
// character of the original and have the Cyrillic letters of the texts.
void TestLayout::fontFallbacks()
{
    QFETCH(int, formNumber);
    QFETCH(QString, name);
    QFETCH(bool, monospaced);
    const QFont font = control(formNumber, name)->font();
    const QFontInfo info(font);
    QCOMPARE(info.fixedPitch(), monospaced);
    if (!monospaced)
        QVERIFY2(info.family() == u"Times New Roman" || info.family() == u"DejaVu Serif",
                 qPrintable(info.family()));
    const QFontMetrics metrics(font);
    for (QChar c : QStringLiteral("ЖЩЁжщё"))
        QVERIFY(metrics.inFont(c));
    QCOMPARE(QFontInfo(mainUi().Button14->font()).underline(), true);
}

void TestLayout::panels()
{
    QCOMPARE(mainWindow()->size(), QSize(1000, 550));
    QCOMPARE(mainUi().PanelTop->geometry(), QRect(0, 0, 1000, 33));
    QCOMPARE(mainUi().PanelClient->geometry(), QRect(0, 33, 1000, 479));
    QCOMPARE(mainUi().PanelBottom->geometry(), QRect(0, 512, 1000, 38));
    QCOMPARE(settingsDialog()->size(), QSize(900, 550));
    QCOMPARE(helpWindow()->size(), QSize(640, 480));
    QCOMPARE(settingsDialog()->windowTitle(), QStringLiteral("Настройки"));
    QCOMPARE(helpWindow()->windowTitle(), QStringLiteral("Краткая справка"));
}

void TestLayout::anchorsFollowTheWindow()
{
    mainWindow()->resize(1200, 650);
    QTRY_COMPARE(mainUi().PanelBottom->width(), 1200);
    QCOMPARE(mainUi().LabelTm->geometry(), QRect(548, 4, 641, 23));
    QCOMPARE(mainUi().ButtonHelp->geometry(), QRect(963, 3, 105, 30));
    QCOMPARE(mainUi().ButtonExit->geometry(), QRect(1083, 3, 105, 30));
    QCOMPARE(mainUi().PanelBottom->y(), 612);
    QCOMPARE(mainUi().Button12->geometry(), QRect(8, 369, 529, 100));
    mainWindow()->resize(1000, 550);
    QTRY_COMPARE(mainUi().ButtonExit->geometry(), QRect(883, 3, 105, 30));

    helpWindow()->resize(800, 600);
    QTRY_COMPARE(helpUi().Memo1->geometry(), QRect(16, 72, 769, 449));
    QCOMPARE(helpUi().Button1->geometry(), QRect(16, 528, 185, 41));
    helpWindow()->resize(640, 480);
    QTRY_COMPARE(helpUi().Memo1->geometry(), QRect(16, 72, 609, 329));
}

// The end-to-end tests and scripts/screenshots click the real program where
// FormGeometry reads the controls from the forms; that reading must agree
// with the windows as they are made, for every button of each.
// clang-format off
void TestLayout::clickPoints_data()
{
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QPoint>("point");

    for (int n = 1; n <= 3; ++n) {
        const FormGeometry &geometry = formGeometry(Form(n - 1));
        QVERIFY2(geometry.isValid(), qPrintable(geometry.errorString()));
        QCOMPARE(geometry.size(), form(n)->size());
        QStringList read;
        for (const FormGeometry::Control &c : geometry.controls()) {
            read.append(c.name);
            if (qobject_cast<QAbstractButton *>(form(n)->findChild<QWidget *>(c.name)))
                QTest::addRow("%d %s", n, qPrintable(c.name))
                    << n << c.name << c.rect << geometry.clickPoint(c.name);
        }
        for (const QWidget *w : form(n)->findChildren<QWidget *>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
                QVERIFY2(read.contains(w->objectName()),
                         qPrintable(QStringLiteral("%1 of form %2 not read").arg(w->objectName()).arg(n)));
    }
}
// clang-format on

void TestLayout::clickPoints()
{
    QFETCH(int, formNumber);
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QFETCH(QPoint, point);

    QWidget *window = form(formNumber);
    auto *button = window->findChild<QAbstractButton *>(name);
    QVERIFY(button);
    QCOMPARE(QRect(button->mapTo(window, QPoint(0, 0)), button->size()), rect);
    QVERIFY(rect.contains(point));
    // Nothing lies over the point (ButtonVN shows only while the numbers
    // are hidden).
    if (button->isVisible())
        QCOMPARE(window->childAt(point), button);
    // A radio button or a check box takes a click only on its mark and its
    // caption, not on the empty rest of its box.
    const bool radio = qobject_cast<QRadioButton *>(button);
    if (radio || qobject_cast<QCheckBox *>(button)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect takesClicks = button->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonClickRect : QStyle::SE_CheckBoxClickRect, &option, button);
        QVERIFY2(takesClicks.contains(button->mapFrom(window, point)),
                 qPrintable(QStringLiteral("clicks land in %1,%2 %3x%4")
                                .arg(takesClicks.x())
                                .arg(takesClicks.y())
                                .arg(takesClicks.width())
                                .arg(takesClicks.height())));
    }
}

void TestLayout::labelsArePlainText()
{
    for (QWidget *f : {form(1), form(2), form(3)})
        for (QLabel *l : f->findChildren<QLabel *>())
            QVERIFY2(l->textFormat() == Qt::PlainText, qPrintable(l->objectName()));
}

void TestLayout::credits()
{
    // Shortened to leave room for "история": the site's address went, the
    // mail address says where the site is.
    const QStringList fields = mainUi().Label1->text().split(QStringLiteral(";  "));
    QCOMPARE(fields.size(), 3);
    QVERIFY(fields.at(0).startsWith(QStringLiteral("Автор: ")));
    QVERIFY(fields.at(1).startsWith(QStringLiteral("E-mail: ")));
    QVERIFY(fields.at(1).endsWith(QStringLiteral("example.org")));
    QCOMPARE(fields.at(2), QStringLiteral("Версия: 1.0.2"));
    // The whole line is readable and stays clear of the buttons.
    const QRect r = mainUi().Label1->geometry();
    QCOMPARE(r.topLeft(), QPoint(8, 7));
    QVERIFY(r.width() >= mainUi().Label1->sizeHint().width());
    QVERIFY(r.right() < mainUi().ButtonHistory->x());
    // "история" is one more of the bottom buttons: their size and font, the
    // same gap, left of "справка".
    QCOMPARE(mainUi().ButtonHistory->size(), mainUi().ButtonHelp->size());
    QCOMPARE(mainUi().ButtonHistory->font(), mainUi().ButtonHelp->font());
    QCOMPARE(mainUi().ButtonHistory->y(), mainUi().ButtonHelp->y());
    QCOMPARE(mainUi().ButtonHelp->x() - mainUi().ButtonHistory->geometry().right(),
             mainUi().ButtonExit->x() - mainUi().ButtonHelp->geometry().right());
}

namespace {

// Height in device pixels of the rows of an image that hold dark ink.
int inkHeight(const QImage &image)
{
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 96) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

} // namespace

// Run once as it is and once under QT_SCALE_FACTOR=2. The rows of controls()
// hold in both runs: geometry and font sizes stay in logical pixels. Here the
// windows draw with the scale's device pixels, and text is drawn at its
// logical size times the scale, neither left small nor scaled twice.
void TestLayout::displayScale()
{
    qreal scale = 1.0;
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        bool ok = false;
        scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
        QVERIFY(ok);
    }
    for (int n = 1; n <= 3; ++n) {
        QWidget *f = form(n);
        QCOMPARE(f->devicePixelRatio(), scale);
        QVERIFY(f->windowHandle());
        QCOMPARE(f->windowHandle()->devicePixelRatio(), scale);
        const QPixmap shot = f->grab();
        QCOMPARE(shot.devicePixelRatio(), scale);
        QCOMPARE(shot.size(), (QSizeF(f->size()) * scale).toSize());
    }

    QLabel *number = mainUi().LabelX;
    QCOMPARE(QFontInfo(number->font()).pixelSize(), 80);
    const qreal logicalInk = QFontMetricsF(number->font()).tightBoundingRect(number->text()).height();
    QVERIFY(logicalInk > 40);
    const int ink = inkHeight(number->grab().toImage());
    QVERIFY2(
        qAbs(ink - logicalInk * scale) <= 2 * scale + 1,
        qPrintable(
            QStringLiteral("ink %1 device pixels, glyphs %2 logical pixels high").arg(ink).arg(logicalInk)));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
