// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace bench {

// Formats benchmark figures and prints them as pipe-separated rows.
void sleepMs(double ms)
{
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

std::string fmt(const char *format, double value)
{
    char buf[96];
    // Text beyond 95 characters is cut off rather than overrunning the buffer.
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    // Sorts the by-value copy, so the caller's order stays as it was.
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // 1, 2, 9 gives index 1, so 2; 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

const char *yesNo(bool met)
{
    return met ? "yes" : "no";
}

void summary(const std::string &figure, const std::string &value, const std::string &reference,
             const std::string &ratio, const std::string &target, const char *met)
{
    std::printf("SUMMARY|%s|%s|%s|%s|%s|%s\n", figure.c_str(), value.c_str(), reference.c_str(),
                ratio.c_str(), target.c_str(), met);
}

} // namespace bench
