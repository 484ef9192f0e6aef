// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DrillCore.h"

#include <QList>

#include <stdexcept>

// Hands out a fixed list of draws and records the range each was asked for,
// so a test can check both what the generator drew and in which order.
class ScriptedRandom final : public drill::RandomSource
{
public:
    explicit ScriptedRandom(QList<int> draws)
        : m_draws(std::move(draws))
    {
    }

    int random(int k) override
    {
        asked.append(k);
        if (m_next >= m_draws.size())
            throw std::out_of_range("the generator drew more often than scripted");
        return m_draws.at(m_next++);
    }

    bool exhausted() const { return m_next == m_draws.size(); }

    QList<int> asked;

private:
    QList<int> m_draws;
    qsizetype m_next = 0;
};
