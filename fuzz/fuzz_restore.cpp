// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Feeds arbitrary bytes to the settings window as its stored state. Beyond
// not crashing, whatever a restore leaves in the controls must store and
// restore to itself: the file written at exit reads back the same.

#include "SaveStateHelper.h"
#include "StateStore.h"
#include "Unit2.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

TForm2 *settingsWindow()
{
    static QTemporaryDir config;
    static int argc = 1;
    static char name[] = "fuzz_restore";
    static char *argv[] = {name, nullptr};
    static TForm2 *form = [] {
        // Never the user's own state file, and no log flood.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quiet);
        new QApplication(argc, argv);
        return new TForm2;
    }();
    return form;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TForm2 *form = settingsWindow();
    StateStore &store = StateStore::instance();
    const QString block = StateStore::blockName(form);

    store.setBlock(block, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    SaveStateHelper::RestoreComponentState(form);
    SaveStateHelper::StoreComponentState(form);
    const QByteArray once = store.block(block);
    SaveStateHelper::RestoreComponentState(form);
    SaveStateHelper::StoreComponentState(form);
    if (store.block(block) != once)
        std::abort();
    return 0;
}
