// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What a step that can fail came to, in every module: done, with its value,
// or failed, with the reason in words (the system's, a library's or ours)
// that the log and the user read. Every layer hands the reason up unchanged;
// only the one that asked turns it into a line or a message. No exception
// carries a failure across a module's boundary.
#pragma once

#include <QString>

#include <utility>

// A failure on its way into any Result: `return Failure{why};`.
struct Failure
{
    QString reason;
};

template <typename T = void>
class [[nodiscard]] Result
{
public:
    Result() = default;
    Result(T value)
        : value_(std::move(value))
    {
    }
    Result(Failure failure)
        : reason_(std::move(failure.reason))
        , ok_(false)
    {
    }

    bool ok() const { return ok_; }
    // Empty when it went well.
    const QString &reason() const { return reason_; }
    // A default value when it failed.
    const T &value() const & { return value_; }
    // The value moved out, for a result that is done with.
    T &&value() && { return std::move(value_); }

private:
    T value_{};
    QString reason_;
    bool ok_ = true;
};

template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure)
        : reason_(std::move(failure.reason))
        , ok_(false)
    {
    }
    // Whether a step went well, without the value it gave.
    template <typename T>
    explicit Result(const Result<T> &other)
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
