// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What a step of the store came to, from the bytes of a block to the file on
// disk: done, with its value, or failed, with the reason in words (the
// system's or ours) that the debug log and the user read. Every layer hands
// the reason up unchanged; only the window that asked turns it into a line.
#pragma once

#include <QString>

#include <utility>

// A failure on its way into any StateResult: `return StateFailure{why};`.
struct StateFailure
{
    QString reason;
};

template <typename T = void>
class [[nodiscard]] StateResult
{
public:
    StateResult() = default;
    StateResult(T value)
        : value_(std::move(value))
    {
    }
    StateResult(StateFailure failure)
        : reason_(std::move(failure.reason))
        , ok_(false)
    {
    }

    bool ok() const { return ok_; }
    // Empty when it went well.
    const QString &reason() const { return reason_; }
    // A default value when it failed.
    const T &value() const { return value_; }

private:
    T value_{};
    QString reason_;
    bool ok_ = true;
};

template <>
class [[nodiscard]] StateResult<void>
{
public:
    StateResult() = default;
    StateResult(StateFailure failure)
        : reason_(std::move(failure.reason))
        , ok_(false)
    {
    }
    // Whether a step went well, without the value it gave.
    template <typename T>
    explicit StateResult(const StateResult<T> &other)
        : reason_(other.reason())
        , ok_(other.ok())
    {
    }

    bool ok() const { return ok_; }
    const QString &reason() const { return reason_; }

private:
    QString reason_;
    bool ok_ = true;
};
