// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings and help windows behave as a desktop's dialogs do: they
// belong to the main window without blocking it, Escape and Enter do what
// their buttons do, and the buttons whose captions do not say what they do
// have a tooltip.
#include "WindowsFixture.h"

#include <QAccessible>
#include <QWindow>

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void belongToTheMainWindow_data();
    void belongToTheMainWindow();
    void settingsKeys_data();
    void settingsKeys();
    void helpKeys_data();
    void helpKeys();
    void tooltips_data();
    void tooltips();

private:
    WindowsFixture fixture;
};

void TestDialogs::init()
{
    fixture.setUp();
    mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

void TestDialogs::cleanup()
{
    fixture.tearDown();
}

// clang-format off
void TestDialogs::belongToTheMainWindow_data()
{
    QTest::addColumn<int>("formNumber");
    QTest::addColumn<QString>("opener");
    QTest::newRow("settings") << 2 << "Button14";
    QTest::newRow("help") << 3 << "ButtonHelp";
}
// clang-format on

void TestDialogs::belongToTheMainWindow()
{
    QFETCH(int, formNumber);
    QFETCH(QString, opener);
    QWidget *dialog = form(formNumber);
    QTest::mouseClick(mainWindow()->findChild<QPushButton *>(opener), Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    QVERIFY(dialog->isWindow());
    QCOMPARE(dialog->windowType(), Qt::Dialog);
    // What the window manager is told: the window is transient for the main
    // window, which keeps it above that one and off the taskbar.
    QVERIFY(dialog->windowHandle());
    QCOMPARE(dialog->windowHandle()->transientParent(), mainWindow()->windowHandle());
    // Modeless: the main window still takes clicks while the dialog is open.
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    typeAnswer(QStringLiteral("42"));
    QCOMPARE(mainUi().LabelZ->text(), QStringLiteral("42"));
    QVERIFY(dialog->isVisible());
}

// clang-format off
void TestDialogs::settingsKeys_data()
{
    QTest::addColumn<QString>("focus"); // the control holding the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("confirmed"); // "ОК" (true) or "Отмена" (false)

    QTest::newRow("Escape on a choice") << "RadioButton5" << int(Qt::Key_Escape) << 0 << false;
    QTest::newRow("Escape on ОК") << "Button1" << int(Qt::Key_Escape) << 0 << false;
    QTest::newRow("Enter on a choice") << "RadioButton5" << int(Qt::Key_Return) << 0 << true;
    QTest::newRow("keypad Enter on a choice")
        << "RadioButton5" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Enter on the sound switch") << "CheckBoxSound" << int(Qt::Key_Return) << 0 << true;
    // A focused button takes Enter for itself, as in every dialog.
    QTest::newRow("Enter on Отмена") << "Button2" << int(Qt::Key_Return) << 0 << false;
}
// clang-format on

void TestDialogs::settingsKeys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, confirmed);

    openSettings();
    QVERIFY(QTest::qWaitForWindowExposed(settingsDialog()));
    QCOMPARE(session().parameters().digits, 3);
    clickRadio(5);
    QVERIFY(radio(5)->isChecked());
    const int problem = session().problem().x;
    auto *target = settingsDialog()->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus(Qt::OtherFocusReason);
    QCOMPARE(settingsDialog()->focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QVERIFY(!settingsDialog()->isVisible());
    if (confirmed) {
        QCOMPARE(session().parameters().digits, 5);
        QCOMPARE(mainUi().LabelX->text().size(), 5);
        QVERIFY(radio(5)->isChecked());
    } else {
        QCOMPARE(session().parameters().digits, 3);
        QCOMPARE(session().problem().x, problem);
        // As "Отмена": the cancelled choice is gone.
        QVERIFY(radio(3)->isChecked());
    }
    QVERIFY(settingsUi().Button1->isDefault());
    QVERIFY(!settingsUi().Button2->isDefault());
}

// clang-format off
void TestDialogs::helpKeys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::newRow("Escape in the text") << "Memo1" << int(Qt::Key_Escape);
    QTest::newRow("Enter in the text") << "Memo1" << int(Qt::Key_Return);
    QTest::newRow("Escape on ОК") << "Button1" << int(Qt::Key_Escape);
    QTest::newRow("Enter on ОК") << "Button1" << int(Qt::Key_Return);
}
// clang-format on

void TestDialogs::helpKeys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QTest::mouseClick(mainUi().ButtonHelp, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(helpWindow()));
    auto *target = helpWindow()->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(target, Qt::Key(key));
    QVERIFY(!helpWindow()->isVisible());
    // The text itself is untouched by the key.
    QCOMPARE(helpUi().Memo1->toPlainText(), helpLines().join(QLatin1Char('\n')));
}

// clang-format off
void TestDialogs::tooltips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<bool>("tipIsDescription");
    QTest::newRow("Цифролов") << "Button14"
                              << "Настройки (Ctrl+,)" << false;
    QTest::newRow("X") << "Button10"
                       << "Стереть ответ" << true;
    QTest::newRow("<") << "Button11"
                       << "Стереть последнюю цифру" << true;
}
// clang-format on

void TestDialogs::tooltips()
{
    QFETCH(QString, name);
    QFETCH(QString, tip);
    QFETCH(bool, tipIsDescription);
    auto *button = mainWindow()->findChild<QPushButton *>(name);
    QVERIFY(button);
    QCOMPARE(button->toolTip(), tip);
    const QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    QVERIFY(iface);
    if (tipIsDescription)
        QCOMPARE(iface->text(QAccessible::Description), tip);
    // The caption stays the accessible name; the tip does not replace it.
    QCOMPARE(iface->text(QAccessible::Name), button->text());
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
