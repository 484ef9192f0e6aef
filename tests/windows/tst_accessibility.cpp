// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What a screen reader and a keyboard user get from the three windows: each
// control is named by what is written on it, its description says what it
// does, and Tab walks the controls in the order they are read.
#include "WindowsFixture.h"

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <algorithm>

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void namesAndDescriptions_data();
    void namesAndDescriptions();
    void answerButtonSaysTheVerdict();
    void statisticsAreReadWithTheirCounts();
    void focusChainFollowsTheLayout_data();
    void focusChainFollowsTheLayout();
    void tabWalk_data();
    void tabWalk();
    void arrowsMoveWithinAGroup();
    void settingsOpenAtTheMarkedDigitCount();
    void windowRoles_data();
    void windowRoles();
    void choicesInLabelledGroups();
    void problemInReadingOrder();
    void answerRowTellsItsChanges();

private:
    WindowsFixture fixture;
};

namespace {

bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLabel *>(w)
           || qobject_cast<const QPlainTextEdit *>(w);
}

bool takesFocus(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

// The form's controls as uic made them, in creation order.
QList<QWidget *> controlsOf(QWidget *f, bool (*keep)(const QWidget *))
{
    QList<QWidget *> result;
    for (QWidget *w : f->findChildren<QWidget *>())
        if (keep(w))
            result.append(w);
    return result;
}

QString accessibleText(QWidget *w, QAccessible::Text t)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(t) : QStringLiteral("<no accessible interface>");
}

// What is written on the control, as the user sees it; empty for the help text.
QString caption(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return QString(b->text()).remove(QLatin1Char('&'));
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    return {};
}

bool isRussian(const QString &s)
{
    static const QRegularExpression cyrillic(QStringLiteral("[а-яё]"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression latin(QStringLiteral("[a-z]"), QRegularExpression::CaseInsensitiveOption);
    return s.contains(cyrillic) && !s.contains(latin);
}

QStringList namesOf(const QList<QWidget *> &widgets)
{
    QStringList names;
    for (const QWidget *w : widgets)
        names.append(w->objectName());
    return names;
}

// Rows top to bottom, left to right within a row, in the window's coordinates.
QStringList readingOrder(QWidget *f, const QList<QWidget *> &widgets)
{
    QList<QWidget *> sorted = widgets;
    std::stable_sort(sorted.begin(), sorted.end(), [f](QWidget *a, QWidget *b) {
        const QPoint pa = a->mapTo(f, QPoint(0, 0));
        const QPoint pb = b->mapTo(f, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return namesOf(sorted);
}

// A wrong answer: something for "Сброс статистики" to reset.
void makeAnError()
{
    typeAnswer(QString::number(session().problem().z + 1));
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    QCOMPARE(session().statistics().errors, 1);
}

void bringUp(QWidget *f)
{
    f->show();
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f));
}

} // namespace

void TestAccessibility::init()
{
    fixture.setUp();
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

void TestAccessibility::cleanup()
{
    fixture.tearDown();
}

// clang-format off
void TestAccessibility::namesAndDescriptions_data()
{
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<int>("controls");
    QTest::newRow("main window") << 1 << 27;
    QTest::newRow("settings window") << 2 << 24;
    QTest::newRow("help window") << 3 << 3;
}
// clang-format on

// Every control: a Russian description that adds something to the name, and
// a name that is the caption, so that what is read out matches what is seen.
void TestAccessibility::namesAndDescriptions()
{
    QFETCH(int, formNumber);
    QFETCH(int, controls);

    const QList<QWidget *> widgets = controlsOf(form(formNumber), isControl);
    QCOMPARE(widgets.size(), controls);
    QStringList offenders;
    for (QWidget *w : widgets) {
        const QString name = accessibleText(w, QAccessible::Name);
        const QString description = accessibleText(w, QAccessible::Description);
        const QString what = w->objectName() + QStringLiteral(": ");
        if (!isRussian(description))
            offenders << what + QStringLiteral("description \"%1\" is not Russian text").arg(description);
        else if (description == name)
            offenders << what + QStringLiteral("description repeats the name");
        if (qobject_cast<QPlainTextEdit *>(w)) {
            if (!isRussian(name))
                offenders << what + QStringLiteral("name \"%1\" is not Russian text").arg(name);
        } else if (name != caption(w)) {
            offenders << what + QStringLiteral("name \"%1\" is not the caption \"%2\"").arg(name, caption(w));
        }
    }
    QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
}

// The answer button's verdict is in its words, not only in its colour, and
// the name a screen reader reads follows them.
void TestAccessibility::answerButtonSaysTheVerdict()
{
    QPushButton *button = mainUi().Button12;
    const QString description = accessibleText(button, QAccessible::Description);
    auto checkName = [&](const QString &expected) {
        QCOMPARE(button->text(), expected);
        QCOMPARE(accessibleText(button, QAccessible::Name), expected);
        // What the button does stays described whatever it says.
        QCOMPARE(accessibleText(button, QAccessible::Description), description);
    };

    checkName(QStringLiteral("Дать ответ"));
    typeAnswer(QString::number(session().problem().z + 1));
    QTest::mouseClick(button, Qt::LeftButton);
    checkName(QStringLiteral("Ошибка! Введите верный ответ."));
    QTest::mouseClick(mainUi().Button10, Qt::LeftButton);
    typeAnswer(QString::number(session().problem().z));
    QTest::mouseClick(button, Qt::LeftButton);
    checkName(QStringLiteral("ВЕРНО! Следующий."));
    QTest::mouseClick(button, Qt::LeftButton);
    checkName(QStringLiteral("Дать ответ"));
}

// The statistics and the problem are read with their current values, not
// with a fixed name in their place.
void TestAccessibility::statisticsAreReadWithTheirCounts()
{
    QCOMPARE(accessibleText(mainUi().LabelX, QAccessible::Name), QString::number(session().problem().x));
    QCOMPARE(accessibleText(mainUi().LabelY, QAccessible::Name), QString::number(session().problem().y));
    QCOMPARE(accessibleText(mainUi().Label5, QAccessible::Name), QStringLiteral("+"));

    typeAnswer(QString::number(session().problem().z + 1));
    QCOMPARE(accessibleText(mainUi().LabelZ, QAccessible::Name), QString::number(session().problem().z + 1));
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    QCOMPARE(accessibleText(mainUi().LabelEr, QAccessible::Name), QStringLiteral("Ошибок: 1"));
    QTest::mouseClick(mainUi().Button10, Qt::LeftButton);
    typeAnswer(QString::number(session().problem().z));
    QTest::mouseClick(mainUi().Button12, Qt::LeftButton);
    QCOMPARE(accessibleText(mainUi().LabelPr, QAccessible::Name), QStringLiteral("Примеров: 1"));
    QVERIFY(accessibleText(mainUi().LabelTm, QAccessible::Name).startsWith(QStringLiteral("Время [сек]: ")));
    QCOMPARE(accessibleText(mainUi().LabelTm, QAccessible::Name), mainUi().LabelTm->text());
}

namespace {

const QStringList mainOrder = {
    QStringLiteral("Button14"),      QStringLiteral("ButtonVN"),   QStringLiteral("Button1"),
    QStringLiteral("Button2"),       QStringLiteral("Button3"),    QStringLiteral("Button4"),
    QStringLiteral("Button5"),       QStringLiteral("Button6"),    QStringLiteral("Button7"),
    QStringLiteral("Button8"),       QStringLiteral("Button9"),    QStringLiteral("Button12"),
    QStringLiteral("Button10"),      QStringLiteral("Button0"),    QStringLiteral("Button11"),
    QStringLiteral("ButtonHistory"), QStringLiteral("ButtonHelp"), QStringLiteral("ButtonExit")};

QStringList settingsOrder()
{
    QStringList order{QStringLiteral("Button3")};
    for (int i = 1; i <= 16; ++i)
        order << QStringLiteral("RadioButton%1").arg(i);
    order << QStringLiteral("CheckBoxSound") << QStringLiteral("Button1") << QStringLiteral("Button2");
    return order;
}

const QStringList helpOrder = {QStringLiteral("Memo1"), QStringLiteral("Button1")};

} // namespace

// clang-format off
void TestAccessibility::focusChainFollowsTheLayout_data()
{
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("main window") << 1 << mainOrder;
    QTest::newRow("settings window") << 2 << settingsOrder();
    QTest::newRow("help window") << 3 << helpOrder;
}
// clang-format on

// The focus chain the forms set up, every control that can take the focus
// included, hidden ones too: it is the reading order, and the expected list
// is that order as computed from the controls' places. The chain is a ring;
// a window enters it at the first control made, which in the settings window
// is "ОК" because the controls' order there is also the order of the saved
// state, so the ring is compared from the first control in reading order.
void TestAccessibility::focusChainFollowsTheLayout()
{
    QFETCH(int, formNumber);
    QFETCH(QStringList, expected);

    QWidget *f = form(formNumber);
    const QList<QWidget *> focusable = controlsOf(f, takesFocus);
    QCOMPARE(readingOrder(f, focusable), expected);

    QStringList chain;
    for (QWidget *w = f->nextInFocusChain(); w != f; w = w->nextInFocusChain()) {
        if (!takesFocus(w))
            continue;
        QVERIFY2(!chain.contains(w->objectName()), qPrintable(w->objectName()));
        chain.append(w->objectName());
    }
    const qsizetype start = chain.indexOf(expected.first());
    QVERIFY(start >= 0);
    std::rotate(chain.begin(), chain.begin() + start, chain.end());
    QCOMPARE(chain, expected);
}

// clang-format off
void TestAccessibility::tabWalk_data()
{
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<bool>("numbersHidden");
    QTest::addColumn<QStringList>("expected");

    QStringList shown = mainOrder;
    shown.removeOne(QStringLiteral("ButtonVN"));
    QTest::newRow("main window") << 1 << false << shown;
    QTest::newRow("main window, numbers hidden") << 1 << true << mainOrder;
    // Tab stops once in each radio group, at the marked choice (three
    // digits, "+", no delay as designed); the arrow keys move within it.
    // "Сброс статистики" comes first where it sits, and only while there is
    // something to reset.
    const QStringList settings{QStringLiteral("Button3"), QStringLiteral("RadioButton3"),
                               QStringLiteral("RadioButton7"), QStringLiteral("RadioButton11"),
                               QStringLiteral("CheckBoxSound"), QStringLiteral("Button1"),
                               QStringLiteral("Button2")};
    QTest::newRow("settings window, statistics to reset") << 2 << false << settings;
    QTest::newRow("settings window, nothing to reset") << 2 << false << settings.mid(1);
    QTest::newRow("help window") << 3 << false << helpOrder;
}
// clang-format on

// The keyboard, on a shown and active window: Tab goes round the controls in
// reading order and comes back to the first; Shift+Tab goes the other way.
void TestAccessibility::tabWalk()
{
    QFETCH(int, formNumber);
    QFETCH(bool, numbersHidden);
    QFETCH(QStringList, expected);

    QWidget *f = form(formNumber);
    if (numbersHidden)
        hideOperandsNow();
    if (formNumber == 2 && expected.contains(QStringLiteral("Button3")))
        makeAnError();
    bringUp(f);
    QWidget *last = f->findChild<QWidget *>(expected.last());
    QVERIFY(last);
    last->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), last);

    auto walk = [](Qt::KeyboardModifiers modifiers, qsizetype steps) {
        QStringList visited;
        for (qsizetype i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            visited.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                       : QStringLiteral("<none>"));
        }
        return visited;
    };
    QCOMPARE(walk(Qt::NoModifier, expected.size()), expected);

    QStringList backwards = expected;
    std::reverse(backwards.begin(), backwards.end());
    backwards.append(backwards.takeFirst());
    QCOMPARE(walk(Qt::ShiftModifier, expected.size()), backwards);
}

// Tab enters a group of choices once; the arrow keys then move within it,
// never onto the choices the operation rule has greyed out.
void TestAccessibility::arrowsMoveWithinAGroup()
{
    makeAnError();
    bringUp(settingsDialog());
    QTest::mouseClick(settingsUi().RadioButton9, Qt::LeftButton); // "*": up to three digits
    QVERIFY(!settingsUi().RadioButton4->isEnabled());
    QVERIFY(settingsUi().RadioButton3->isChecked());
    settingsUi().Button3->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), settingsUi().Button3);

    auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    // From the marked choice an arrow moves the mark along with the focus.
    QCOMPARE(press(Qt::Key_Tab), QStringLiteral("RadioButton3"));
    QCOMPARE(press(Qt::Key_Left), QStringLiteral("RadioButton2"));
    QVERIFY(settingsUi().RadioButton2->isChecked());
    QCOMPARE(press(Qt::Key_Right), QStringLiteral("RadioButton3"));
    QVERIFY(settingsUi().RadioButton3->isChecked());
    QCOMPARE(press(Qt::Key_Right), QStringLiteral("RadioButton3"));
    QCOMPARE(press(Qt::Key_Space), QStringLiteral("RadioButton3"));
    QVERIFY(settingsUi().RadioButton3->isChecked());
    QCOMPARE(press(Qt::Key_Tab), QStringLiteral("RadioButton9"));
    QCOMPARE(press(Qt::Key_Tab), QStringLiteral("RadioButton11"));
    QVERIFY(!settingsUi().RadioButton4->isChecked() && !settingsUi().RadioButton5->isChecked()
            && !settingsUi().RadioButton6->isChecked());
}

// Opening the settings puts the keyboard on the marked digit count, the
// first choice, and not on "Сброс статистики" above it, where Space would
// wipe the statistics.
void TestAccessibility::settingsOpenAtTheMarkedDigitCount()
{
    bringUp(settingsDialog());
    const QList<QRadioButton *> digits = settingsDialog()->findChildren<QRadioButton *>(
        QRegularExpression(QStringLiteral("^RadioButton[1-6]$")));
    QCOMPARE(digits.size(), 6);
    QRadioButton *designed = nullptr;
    for (QRadioButton *b : digits) {
        if (b->isChecked())
            designed = b;
    }
    QVERIFY(designed);
    QTRY_COMPARE(QApplication::focusWidget(), designed);

    // Another choice confirmed, focus moved away: the next opening starts at
    // the new choice.
    QTest::mouseClick(settingsUi().RadioButton5, Qt::LeftButton);
    QVERIFY(designed != settingsUi().RadioButton5);
    settingsUi().Button3->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(settingsUi().Button1, Qt::LeftButton);
    QTRY_VERIFY(!settingsDialog()->isVisible());
    bringUp(settingsDialog());
    QTRY_COMPARE(QApplication::focusWidget(), settingsUi().RadioButton5);
    QVERIFY(!settingsUi().Button3->hasFocus());
}

// clang-format off
void TestAccessibility::windowRoles_data()
{
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("main window") << 1 << int(QAccessible::Window) << "Цифролов";
    QTest::newRow("settings window") << 2 << int(QAccessible::Dialog) << "Настройки";
    QTest::newRow("help window") << 3 << int(QAccessible::Dialog) << "Краткая справка";
}
// clang-format on

// A frame and two dialogs, each named by its caption, not three fillers.
void TestAccessibility::windowRoles()
{
    QFETCH(int, formNumber);
    QFETCH(int, role);
    QFETCH(QString, name);
    QWidget *f = form(formNumber);
    f->show();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
}

namespace {

QStringList childNames(QAccessibleInterface *iface)
{
    QStringList names;
    for (int i = 0; i < iface->childCount(); ++i)
        names.append(iface->child(i)->text(QAccessible::Name));
    return names;
}

} // namespace

// The settings window is read top to bottom, each set of choices a group
// named by its heading and labelled by it; every choice knows its group as
// its parent, so that a screen reader going up and down the tree finds the
// same places.
void TestAccessibility::choicesInLabelledGroups()
{
    bringUp(settingsDialog());
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(settingsDialog());
    QVERIFY(window);
    QCOMPARE(
        childNames(window),
        (QStringList{QStringLiteral("Настройки"), QStringLiteral("Сброс статистики"),
                     QStringLiteral("Количество цифр:"), QStringLiteral("Количество цифр"),
                     QStringLiteral("Арифметическая операция:"), QStringLiteral("Арифметическая операция"),
                     QStringLiteral("Скрыть числа через [сек]:"), QStringLiteral("Скрыть числа через [сек]"),
                     QStringLiteral("Звук"), QStringLiteral("ОК"), QStringLiteral("Отмена")}));

    const struct
    {
        int index;
        QLabel *heading;
        int first;
        int last;
    } groups[] = {
        {3, settingsUi().Label4, 1, 6}, {5, settingsUi().Label2, 7, 10}, {7, settingsUi().Label3, 11, 16}};
    for (const auto &g : groups) {
        QAccessibleInterface *group = window->child(g.index);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(window->indexOfChild(group), g.index);
        QCOMPARE(group->parent(), window);
        const auto labels = group->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->object(), g.heading);
        QCOMPARE(group->childCount(), g.last - g.first + 1);
        for (int n = g.first; n <= g.last; ++n) {
            QAccessibleInterface *choice = group->child(n - g.first);
            QCOMPARE(choice->object(), radio(n));
            QCOMPARE(choice, QAccessible::queryAccessibleInterface(radio(n)));
            QCOMPARE(choice->role(), QAccessible::RadioButton);
            QCOMPARE(choice->text(QAccessible::Name), radio(n)->text());
            QCOMPARE(bool(choice->state().checked), radio(n)->isChecked());
            QCOMPARE(choice->parent(), group);
            QCOMPARE(group->indexOfChild(choice), n - g.first);
        }
    }
    // "1" digit and "1" second: the same name, told apart by their groups.
    QCOMPARE(QAccessible::queryAccessibleInterface(radio(1))->parent()->text(QAccessible::Name),
             QStringLiteral("Количество цифр"));
    QCOMPARE(QAccessible::queryAccessibleInterface(radio(12))->parent()->text(QAccessible::Name),
             QStringLiteral("Скрыть числа через [сек]"));
    // A choice made through the screen reader is made as by a click.
    QAccessibleInterface *five = QAccessible::queryAccessibleInterface(radio(5));
    QVERIFY(five->actionInterface());
    five->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(radio(5)->isChecked());
}

// The problem is read as it is seen: the first number, the sign with the
// second number, "=" and the answer row.
void TestAccessibility::problemInReadingOrder()
{
    mainUi().LabelX->setText(QStringLiteral("850"));
    mainUi().LabelY->setText(QStringLiteral("371"));
    QAccessibleInterface *area = QAccessible::queryAccessibleInterface(mainUi().PanelClient);
    QVERIFY(area);
    const QStringList names = childNames(area);
    QCOMPARE(names.mid(0, 4), (QStringList{QStringLiteral("850"), QStringLiteral("+"), QStringLiteral("371"),
                                           QStringLiteral("=")}));
    QCOMPARE(area->child(4)->object(), mainUi().LabelZ);
}

// Typing on the keypad changes the answer row while the focus stays on the
// keys; the row offers its text as text, which is what lets its changes
// reach a screen reader as text changes (tst_atspi listens for them on the
// real program: offscreen, Qt sends no accessibility events at all).
void TestAccessibility::answerRowTellsItsChanges()
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(mainUi().LabelZ);
    QVERIFY(iface);
    QVERIFY(iface->textInterface());
    for (const QString &typed : {QStringLiteral("4"), QStringLiteral("2")}) {
        const QString before = iface->textInterface()->text(0, -1);
        typeAnswer(typed);
        QCOMPARE(iface->textInterface()->text(0, -1), before + typed);
        QCOMPARE(iface->textInterface()->characterCount(), int((before + typed).size()));
    }
    QTest::mouseClick(mainUi().Button11, Qt::LeftButton);
    QCOMPARE(iface->textInterface()->text(0, -1), QStringLiteral("4"));
    QTest::mouseClick(mainUi().Button10, Qt::LeftButton);
    QCOMPARE(iface->textInterface()->text(0, -1), QString());
    QCOMPARE(iface->text(QAccessible::Name), QString());
    QCOMPARE(iface->role(), QAccessible::StaticText);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
