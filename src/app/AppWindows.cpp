// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppWindows.h"

#include "MainWindow.h"
#include "SettingsDialog.h"
#include "HelpWindow.h"

#include <memory>

namespace {

void clearReferences()
{
    Form3 = nullptr;
    Form2 = nullptr;
    Form1 = nullptr;
}

} // namespace

AppForms::AppForms()
    : store(statefile::configFolder())
{
    // Each reference is set before the next window is made; if a creation
    // throws, the windows made so far go down again and no reference dangles.
    try {
        auto form1 = std::make_unique<TForm1>();
        Form1 = form1.get();
        auto form2 = std::make_unique<TForm2>(store, *form1);
        Form2 = form2.get();
        auto form3 = std::make_unique<TForm3>();
        Form3 = form3.get();
        // The main window opens the other two without knowing their classes.
        Form1->SettingsWindow = Form2;
        Form1->HelpWindow = Form3;
        form3.release();
        form2.release();
        form1.release();
    } catch (...) {
        clearReferences();
        throw;
    }
}

void AppForms::storeNow()
{
    if (Form2)
        Form2->WriteStateAtExit();
}

AppForms::~AppForms()
{
    // The settings window's destruction writes its state; the main window
    // must still exist while it does.
    delete Form3;
    Form3 = nullptr;
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    clearReferences();
}
