// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// How a benchmark prints its figures: numbers formatted one at a time, and
// the lines scripts/bench collects into its table.

#include <chrono>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

void sleepMs(double ms);

// One number through a printf format.
std::string fmt(const char *format, double value);

// 0 for no values.
double median(std::vector<double> values);

const char *yesNo(bool met);

// A "SUMMARY|" line, one row of scripts/bench's table:
// figure|value|reference|ratio|target|met. met: "yes", "no", or "–" for a
// figure shown for information only.
void summary(const std::string &figure, const std::string &value, const std::string &reference,
             const std::string &ratio, const std::string &target, const char *met);

} // namespace bench
