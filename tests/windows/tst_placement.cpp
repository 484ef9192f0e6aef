// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The windows on a screen too small for them (an 800 x 480 offscreen screen,
// at 100 % and at 150 %): each opens inside the screen, drawn smaller by one
// factor, as large as the screen allows, and every control keeps its place
// and size from the form, times that factor, font included.
#include "FormGeometry.h"
#include "FormLook.h"
#include "WindowsFixture.h"

#include <QScreen>

class TestPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void windowsFitTheScreen_data();
    void windowsFitTheScreen();
    void controlsKeepTheirProportions_data();
    void controlsKeepTheirProportions();

private:
    WindowsFixture fixture;
};

namespace {

bool centredInWorkArea(const QWidget *w)
{
    const QRect area = w->screen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    return area.contains(frame) && qAbs((frame.left() - area.left()) - (area.right() - frame.right())) <= 1
           && qAbs((frame.top() - area.top()) - (area.bottom() - frame.bottom())) <= 1;
}

} // namespace

void TestPlacement::initTestCase()
{
    fixture.setUp();
    for (int n = 1; n <= 3; ++n) {
        form(n)->show();
        QVERIFY(QTest::qWaitForWindowExposed(form(n)));
    }
    // The frame is known once a window is exposed; the windows are placed
    // again with it, which is over when each frame lies centred inside the
    // work area.
    for (int n = 1; n <= 3; ++n)
        QTRY_VERIFY2(centredInWorkArea(form(n)), qPrintable(form(n)->objectName()));
}

void TestPlacement::cleanupTestCase()
{
    fixture.tearDown();
}

// clang-format off
void TestPlacement::windowsFitTheScreen_data()
{
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<bool>("shrinks");
    QTest::newRow("main window") << 1 << true;
    QTest::newRow("settings window") << 2 << true;
    // 640 x 480 with its frame is too high for 480 pixels too.
    QTest::newRow("help window") << 3 << true;
}
// clang-format on

void TestPlacement::windowsFitTheScreen()
{
    QFETCH(int, formNumber);
    QFETCH(bool, shrinks);
    QWidget *f = form(formNumber);
    const QRect area = f->screen()->availableGeometry();
    const QRect frame = f->frameGeometry();
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())
                                                  .arg(area.width())
                                                  .arg(area.height())));
    const qreal factor = formlook::shrinkFactor(f);
    QCOMPARE(factor < 1.0, shrinks);
    const QSize designed = formGeometry(Form(formNumber - 1)).size();
    QVERIFY(qAbs(f->width() - designed.width() * factor) <= 1.0);
    QVERIFY(qAbs(f->height() - designed.height() * factor) <= 1.0);
    // As large as the screen allows: the frame fills it across or down.
    QVERIFY(frame.width() >= area.width() - 3 || frame.height() >= area.height() - 3);
    // Centred.
    QVERIFY(qAbs((frame.left() - area.left()) - (area.right() - frame.right())) <= 1);
    QVERIFY(qAbs((frame.top() - area.top()) - (area.bottom() - frame.bottom())) <= 1);
}

// clang-format off
void TestPlacement::controlsKeepTheirProportions_data()
{
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("designed");
    for (int n = 1; n <= 3; ++n)
        for (const FormGeometry::Control &c : formGeometry(Form(n - 1)).controls())
            QTest::addRow("%d %s", n, qPrintable(c.name)) << n << c.name << c.rect;
}
// clang-format on

// Edges are scaled, so a control may be a pixel off its exact scaled place;
// the panels of the main window, scaled on their own, add one more.
void TestPlacement::controlsKeepTheirProportions()
{
    QFETCH(int, formNumber);
    QFETCH(QString, name);
    QFETCH(QRect, designed);
    QWidget *f = form(formNumber);
    auto *w = f->findChild<QWidget *>(name);
    QVERIFY(w);
    const qreal factor = formlook::shrinkFactor(f);
    const QRect actual(w->mapTo(f, QPoint(0, 0)), w->size());
    auto near = [](int a, qreal b) { return qAbs(a - b) <= 2.0; };
    QVERIFY2(near(actual.left(), designed.left() * factor) && near(actual.top(), designed.top() * factor),
             qPrintable(QStringLiteral("at %1,%2 for %3,%4 times %5")
                            .arg(actual.left())
                            .arg(actual.top())
                            .arg(designed.left())
                            .arg(designed.top())
                            .arg(factor)));
    // The credits line sizes itself to its text.
    if (!(formNumber == 1 && name == u"Label1")) {
        QVERIFY(near(actual.width(), designed.width() * factor));
        QVERIFY(near(actual.height(), designed.height() * factor));
    }
    QVERIFY(QRect(QPoint(0, 0), f->size()).contains(actual));
    const QVariant px = w->property("fontPixelSize");
    if (px.isValid())
        QVERIFY2(qAbs(w->font().pixelSize() - px.toInt() * factor) <= 0.5,
                 qPrintable(QStringLiteral("%1 px for %2 px").arg(w->font().pixelSize()).arg(px.toInt())));
}

QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
