// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What a click costs on the GUI thread, from the press to the pixels: a digit
// key until the answer row is repainted, and the answer button's check plus
// the next problem until the window is repainted. The reference, in the same
// run, is the least the toolkit does for a click: a plain button in a bare
// window of the same size setting the text of a label like the answer row.
//
// Painting is not forced: after the click the posted update request is
// delivered, so exactly what the click made dirty is painted and handed to the
// platform (a copy into memory on offscreen, a put to the X server on xcb).
// A check before the timing makes sure the paint did happen.
//
// The windows are made and drawn as the program makes and draws them (no
// pixmap cache for the style), without a sound player and with a
// configuration folder of the benchmark's own; the reference keeps the
// toolkit's pixmap cache. The problems come from
// a fixed seed, so every run times the same ones.

#include "WindowsFixture.h"

#include <QLabel>
#include <QPixmapCache>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

// Counts the paint events a widget receives.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget *w)
        : QObject(w)
    {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

// Qt's own limit of its pixmap cache, for the reference.
int toolkitCacheLimit = 0;

// Delivers the update request a change posts: the paint, and the flush.
void paintPending()
{
    QCoreApplication::sendPostedEvents();
}

} // namespace

class BenchClick : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void referenceLabelClick();
    void digitKey();
    void answerAndNextProblem();

private:
    QPushButton *key(int digit) const
    {
        return mainWindow()->findChild<QPushButton *>(QStringLiteral("Button%1").arg(digit));
    }

    WindowsFixture fixture;
};

void BenchClick::initTestCase()
{
    fixture.createWindows();
    session().setRandomSource(std::make_unique<drill::ClockSeededRandom>(20240601));
    session().newProblem();
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    mainWindow()->activateWindow();
    QTest::qWait(50);
    qInfo("platform %s, window %dx%d", qPrintable(QGuiApplication::platformName()), mainWindow()->width(),
          mainWindow()->height());
}

void BenchClick::cleanupTestCase()
{
    fixture.tearDown();
}

void BenchClick::referenceLabelClick()
{
    // The least the toolkit does, with its own pixmap cache.
    const int programLimit = QPixmapCache::cacheLimit();
    QPixmapCache::setCacheLimit(toolkitCacheLimit);
    const auto restore = qScopeGuard([programLimit] {
        QPixmapCache::clear();
        QPixmapCache::setCacheLimit(programLimit);
    });

    // The same window size, style, and a label with the answer row's font,
    // size and place.
    QWidget window;
    window.resize(mainWindow()->size());
    auto *label = new QLabel(&window);
    label->setFont(mainUi().LabelZ->font());
    label->setAlignment(mainUi().LabelZ->alignment());
    label->setGeometry(mainUi().LabelZ->mapTo(mainWindow(), QPoint()).x(),
                       mainUi().LabelZ->mapTo(mainWindow(), QPoint()).y(), mainUi().LabelZ->width(),
                       mainUi().LabelZ->height());
    auto *button = new QPushButton(QStringLiteral("7"), &window);
    button->setGeometry(mainUi().Button7->geometry());
    QString row;
    connect(button, &QPushButton::clicked, label, [&] {
        row = row.size() >= 7 ? QString() : row + button->text();
        label->setText(row);
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    PaintCounter painted(label);
    QTest::mouseClick(button, Qt::LeftButton);
    paintPending();
    QVERIFY2(painted.count > 0, "the label was not repainted after the click");

    const int before = painted.count;
    int runs = 0;
    QBENCHMARK
    {
        QTest::mouseClick(button, Qt::LeftButton);
        paintPending();
        ++runs;
    }
    QVERIFY(painted.count - before >= runs);
}

void BenchClick::digitKey()
{
    QLabel *row = mainUi().LabelZ;
    PaintCounter painted(row);
    row->clear();
    QTest::mouseClick(key(7), Qt::LeftButton);
    paintPending();
    QCOMPARE(row->text(), QStringLiteral("7"));
    QVERIFY2(painted.count > 0, "the answer row was not repainted after the key");

    // The row is emptied without a paint of its own, so that every press is
    // accepted: the row then shows one digit, as after a first press.
    const int before = painted.count;
    int runs = 0;
    QBENCHMARK
    {
        row->clear();
        QTest::mouseClick(key(runs % 10), Qt::LeftButton);
        paintPending();
        ++runs;
    }
    QCOMPARE(row->text(), QString::number((runs - 1) % 10));
    QVERIFY(painted.count - before >= runs);
}

void BenchClick::answerAndNextProblem()
{
    QPushButton *answer = mainUi().Button12;
    PaintCounter painted(answer);
    const int solvedBefore = session().statistics().solved;
    setAnswerRow(QString::number(session().problem().z));
    QTest::mouseClick(answer, Qt::LeftButton);
    paintPending();
    QVERIFY2(session().isSolved(), "the right answer was not taken");
    QVERIFY2(painted.count > 0, "the answer button was not repainted after the check");
    const int afterCheck = painted.count;
    const int x = session().problem().x;
    const int y = session().problem().y;
    QTest::mouseClick(answer, Qt::LeftButton);
    paintPending();
    QVERIFY2(!session().isSolved() && mainUi().LabelZ->text().isEmpty(), "no next problem");
    QVERIFY2(painted.count > afterCheck, "the answer button was not repainted for the next problem");
    QVERIFY2(session().problem().x != x || session().problem().y != y, "the next problem is the same");

    // The answer row is set directly: typing it is the other benchmark.
    const int before = painted.count;
    const int solved = session().statistics().solved;
    int runs = 0;
    QBENCHMARK
    {
        setAnswerRow(QString::number(session().problem().z));
        QTest::mouseClick(answer, Qt::LeftButton);
        paintPending();
        QTest::mouseClick(answer, Qt::LeftButton);
        paintPending();
        ++runs;
    }
    QCOMPARE(session().statistics().solved, solved + runs);
    QVERIFY(session().statistics().solved > solvedBefore);
    QVERIFY(painted.count - before >= 2 * runs);
}

int main(int argc, char *argv[])
{
    // The settings window reads and writes its state file in the
    // configuration folder; the benchmark must not touch the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    // The program draws without Qt's pixmap cache (its main()); the windows
    // are timed as it draws them.
    toolkitCacheLimit = QPixmapCache::cacheLimit();
    QPixmapCache::setCacheLimit(0);
    BenchClick bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_click.moc"
