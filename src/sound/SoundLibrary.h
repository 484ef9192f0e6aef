// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The one way the click's libraries are opened: at run time, when they are
// first needed, not with the program, so that start-up stays small and a run
// with the sound off never loads them. QLibrary finds a library by its name
// and version ("pulse", 0 is libpulse.so.0 here; each system's names are in
// SoundSystem.h) and its functions by the names their headers give them.
#pragma once

#include "SoundSystem.h"

#include <QLibrary>
#include <QString>

#include <utility>

class SoundLibrary
{
public:
    // One function of the library, called as the function itself; null when
    // the library lacks it.
    template <typename Function>
    class Entry
    {
    public:
        Entry(SoundLibrary &library, const char *symbol)
            : function(reinterpret_cast<Function *>(library.resolve(symbol)))
        {
        }
        template <typename... Args>
        decltype(auto) operator()(Args &&...args) const
        {
            return function(std::forward<Args>(args)...);
        }

    private:
        Function *const function;
    };

    // A library that may have started threads or registered exit work stays
    // in the process for good: a thread left inside it at the end may come
    // back to it while the program's statics go.
    enum Lifetime { StaysLoaded, MayUnload };

    SoundLibrary(const soundsystem::LibraryName &name, Lifetime lifetime)
        : library(name.name, name.version)
    {
        library.setLoadHints(lifetime == StaysLoaded
                                 ? QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint
                                 : QLibrary::ResolveAllSymbolsHint);
        if (!library.load())
            error = library.errorString();
    }

    // Whether the library is loaded with every function asked for, and if
    // not, why.
    Result<> loaded() const { return error.isEmpty() ? Result<>() : Result<>(Failure{error}); }

    // Takes a library that MayUnload out of the process again.
    void unload() { library.unload(); }

private:
    QFunctionPointer resolve(const char *symbol)
    {
        if (!error.isEmpty())
            return nullptr;
        const QFunctionPointer found = library.resolve(symbol);
        if (!found)
            error = QStringLiteral("%1 has no %2").arg(library.fileName(), QLatin1String(symbol));
        return found;
    }

    QLibrary library;
    QString error;
};

// A member of a class derived from SoundLibrary for the function `name`,
// looked up as the library is loaded. Under the name its header gives it:
// some are macros for others (mpg123_param is mpg123_param2).
// clang-format off
#define TSIFROLOV_SOUND_FUNCTION(name) SoundLibrary::Entry<decltype(::name)> name{*this, TSIFROLOV_SYMBOL(name)}
// clang-format on
#define TSIFROLOV_SYMBOL(name) TSIFROLOV_SYMBOL_TEXT(name)
#define TSIFROLOV_SYMBOL_TEXT(name) #name
