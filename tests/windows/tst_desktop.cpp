// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The real program on a desktop: an X server of the test's own with openbox
// as its window manager, on a roomy screen and on small or scaled ones with a
// panel at the bottom. The windows open inside the area the panel leaves,
// every control reachable there, and the settings window stays above the
// main window when the user clicks back into it.
#include "RealProgram.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void mainWindowFitsTheWorkArea_data();
    void mainWindowFitsTheWorkArea();
    void mainWindowRefitsWhenAPanelComes();
    void settingsStayAboveTheMainWindow();
};

namespace {

// A point of the form's control in the window as drawn: the form's logical
// pixels times the display scale and the factor the window was drawn
// smaller by, read back from the window's width.
QPoint scaledClickPoint(Form form, const QString &control, const QRect &window)
{
    const FormGeometry &geometry = formGeometry(form);
    const qreal factor = qreal(window.width()) / geometry.size().width();
    const QPoint p = geometry.clickPoint(control);
    return QPoint(qRound(p.x() * factor), qRound(p.y() * factor));
}

} // namespace

// clang-format off
void TestDesktop::mainWindowFitsTheWorkArea_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("panel");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("shrinks");

    QTest::newRow("1280x1024") << QSize(1280, 1024) << 0 << 1.0 << false;
    QTest::newRow("1366x768, 44 px panel") << QSize(1366, 768) << 44 << 1.0 << false;
    QTest::newRow("1024x600, 44 px panel") << QSize(1024, 600) << 44 << 1.0 << true;
    QTest::newRow("1366x768 at 150 %, 44 px panel") << QSize(1366, 768) << 44 << 1.5 << true;
    QTest::newRow("1920x1080 at 200 %, 44 px panel") << QSize(1920, 1080) << 44 << 2.0 << true;
}
// clang-format on

void TestDesktop::mainWindowFitsTheWorkArea()
{
    QFETCH(QSize, screen);
    QFETCH(int, panel);
    QFETCH(qreal, scale);
    QFETCH(bool, shrinks);

    XvfbDisplay x(XvfbDisplay::Options{.screen = screen, .windowManager = true, .bottomPanel = panel});
    QVERIFY2(x.isRunning(), qPrintable(x.errorString()));
    const QRect area = x.workArea();
    QCOMPARE(area, QRect(0, 0, screen.width(), screen.height() - panel));

    QTemporaryDir home;
    RealProgram program(x, home.path());
    QProcessEnvironment env = program.environment();
    if (scale != 1)
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tsifrolov.look.debug=true"));
    QVERIFY(program.start(QStringLiteral(TSIFROLOV_BINARY), env));
    const RealProgram::Window main = program.waitForWindow(Form::Main);
    QVERIFY(!main.isNull());

    // Wait until it is at rest inside the work area, unmoved for 300 ms; a
    // window placed again once its frame shows up passes through other
    // places first. Each look is taken once; a condition looked at again
    // may already see the next move.
    QRect client;
    QRect frame;
    auto placed = [&] {
        const QMargins extents = x.frameExtents(main.id);
        client = x.screenRect(main.id);
        frame = client.marginsAdded(extents);
        return !extents.isNull() && area.contains(frame);
    };
    QDeadlineTimer deadline(10000);
    QRect before;
    bool inside = false;
    do {
        before = client;
        QTest::qWait(300);
        inside = placed();
    } while (!(inside && client == before) && !deadline.hasExpired());
    QVERIFY2(inside, qPrintable(QStringLiteral("frame %1,%2 %3x%4 not inside the work area")
                                    .arg(frame.x())
                                    .arg(frame.y())
                                    .arg(frame.width())
                                    .arg(frame.height())));
    QCOMPARE(client, before);
    // The window manager told the frame before the window was shown: it
    // was placed then, with the frame, and never again, so its first
    // picture was already in the final place and size.
    const QStringList placedLater =
        QString::fromUtf8(program.standardError())
            .split(QLatin1Char('\n'))
            .filter(QRegularExpression(QStringLiteral("placed(?!.*before its first showing)")));
    QVERIFY2(placedLater.isEmpty(), qPrintable(placedLater.join(QLatin1Char('\n'))));

    // Centred on the work area, within a pixel's rounding; at a fractional
    // scale, the position and the size are each rounded to screen pixels.
    const int rounding = scale == std::floor(scale) ? 1 : 2;
    QVERIFY2(qAbs((frame.left() - area.left()) - (area.right() - frame.right())) <= rounding,
             qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())));
    QVERIFY(qAbs((frame.top() - area.top()) - (area.bottom() - frame.bottom())) <= rounding);

    const QSize designed = (QSizeF(formGeometry(Form::Main).size()) * scale).toSize();
    if (!shrinks) {
        QCOMPARE(client.size(), designed);
    } else {
        QVERIFY(client.width() < designed.width());
        // The same proportions, and no smaller than the area needs: the
        // frame fills it in one direction.
        QVERIFY(qAbs(qreal(client.width()) / client.height() - qreal(designed.width()) / designed.height())
                < 0.01);
        QVERIFY(frame.width() >= area.width() - 4 || frame.height() >= area.height() - 4);
    }

    // Every control is reachable: "выход", at the bottom-right corner, ends
    // the program where it is drawn.
    const QPoint exit = scaledClickPoint(Form::Main, QStringLiteral("ButtonExit"), client);
    QVERIFY(area.contains(client.topLeft() + exit));
    QVERIFY(x.click(main.id, exit.x(), exit.y()));
    QCOMPARE(program.waitForExit(), 0);
}

void TestDesktop::mainWindowRefitsWhenAPanelComes()
{
    // 1024 x 600 with no panel yet: the main window fits at its size. Then a
    // 44-pixel panel starts, as a desktop's panel may after the program; the
    // window refits the smaller work area, "выход" above the panel. The panel
    // goes again: back to the designed size.
    const QSize screen(1024, 600);
    XvfbDisplay x(XvfbDisplay::Options{.screen = screen, .windowManager = true});
    QVERIFY2(x.isRunning(), qPrintable(x.errorString()));
    QTemporaryDir home;
    RealProgram program(x, home.path());
    QVERIFY(program.start(QStringLiteral(TSIFROLOV_BINARY)));
    const RealProgram::Window main = program.waitForWindow(Form::Main);
    QVERIFY(!main.isNull());
    const QSize designed = formGeometry(Form::Main).size();

    // At rest (unmoved for 300 ms) with its frame inside the work area.
    const auto restsInside = [&](QRect *client) {
        const QRect area = x.workArea();
        QDeadlineTimer deadline(10000);
        QRect before;
        bool inside = false;
        do {
            before = *client;
            QTest::qWait(300);
            const QMargins extents = x.frameExtents(main.id);
            *client = x.screenRect(main.id);
            inside = !extents.isNull() && area.contains(client->marginsAdded(extents));
        } while (!(inside && *client == before) && !deadline.hasExpired());
        return inside && *client == before;
    };
    QRect client;
    QVERIFY(restsInside(&client));
    QCOMPARE(client.size(), designed);

    QVERIFY(x.setBottomPanel(44));
    QVERIFY2(restsInside(&client), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(client.x())
                                                  .arg(client.y())
                                                  .arg(client.width())
                                                  .arg(client.height())));
    QVERIFY(client.width() < designed.width());
    const QPoint exit = scaledClickPoint(Form::Main, QStringLiteral("ButtonExit"), client);
    QVERIFY(x.workArea().contains(client.topLeft() + exit));

    QVERIFY(x.setBottomPanel(0));
    QVERIFY(restsInside(&client));
    QCOMPARE(client.size(), designed);
    QVERIFY(program.click(main, QStringLiteral("ButtonExit")));
    QCOMPARE(program.waitForExit(), 0);
}

void TestDesktop::settingsStayAboveTheMainWindow()
{
    XvfbDisplay x(XvfbDisplay::Options{.screen = QSize(1280, 1024), .windowManager = true});
    QVERIFY2(x.isRunning(), qPrintable(x.errorString()));
    QTemporaryDir home;
    RealProgram program(x, home.path());
    QVERIFY(program.start(QStringLiteral(TSIFROLOV_BINARY)));
    const RealProgram::Window main = program.mainWindow();
    QVERIFY(!main.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!x.frameExtents(main.id).isNull(), 10000);

    const RealProgram::Window settings = program.openSettings(main);
    QVERIFY(!settings.isNull());
    const QRect mainRect = x.screenRect(main.id);
    QTRY_VERIFY_WITH_TIMEOUT(!x.frameExtents(settings.id).isNull(), 10000);
    const QRect settingsFrame = x.screenRect(settings.id).marginsAdded(x.frameExtents(settings.id));

    // A click on a part of the main window the settings window leaves
    // free: the main window becomes the active one, and the settings window
    // stays above it.
    const QPoint free(qMin(settingsFrame.left(), mainRect.right()) - 10, mainRect.center().y());
    QVERIFY(mainRect.contains(free) && !settingsFrame.contains(free));
    QVERIFY(x.click(main.id, free.x() - mainRect.x(), free.y() - mainRect.y()));
    QTRY_VERIFY_WITH_TIMEOUT(x.rootProperty(QStringLiteral("_NET_ACTIVE_WINDOW"))
                                 .endsWith(QByteArray::number(main.id.toULongLong(), 16)),
                             5000);
    const QStringList stacking = x.stackingOrder();
    QVERIFY2(stacking.indexOf(settings.id) > stacking.indexOf(main.id), qPrintable(stacking.join(u' ')));
    QVERIFY(stacking.indexOf(main.id) >= 0);

    // What keeps it there and off the taskbar: it is a dialog, transient
    // for the main window.
    const XvfbDisplay::Run props =
        XvfbDisplay::run(QStringLiteral("xprop"),
                         {QStringLiteral("-id"), settings.id, QStringLiteral("WM_TRANSIENT_FOR"),
                          QStringLiteral("_NET_WM_WINDOW_TYPE")},
                         x.environment(), 5000);
    QVERIFY(props.ok());
    QVERIFY2(props.out.contains("window id # 0x" + QByteArray::number(main.id.toULongLong(), 16)),
             props.out.constData());
    QVERIFY2(props.out.contains("_NET_WM_WINDOW_TYPE_DIALOG"), props.out.constData());

    // Escape closes it as "Отмена" does.
    QVERIFY(x.pressKey(settings.id, QStringLiteral("Escape")));
    QVERIFY(program.waitUntilGone(Form::Settings));
    QVERIFY(program.click(main, QStringLiteral("ButtonExit")));
    QCOMPARE(program.waitForExit(), 0);
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
