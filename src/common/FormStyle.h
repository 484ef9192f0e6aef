// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The look every window is drawn with: Qt's Fusion, with marks and a focus
// ring a user can see beside captions of 24 to 36 pixels. Fusion draws its
// radio and check marks 14 pixels wide whatever the caption's size, with an
// outline of 1.7:1 against the window, and shows the keyboard's focus on a
// button by a one-pixel change of its frame.
#pragma once

#include <QProxyStyle>

namespace formlook {

// Outline of the radio and check marks: 5.6:1 against the window's #EFEFEF.
inline constexpr quint32 MarkOutline = 0xFF5F5F5Fu;
// The focus ring, 2 pixels wide: over 8:1 against the window, the buttons'
// grey face and the keypad's yellow alike.
inline constexpr quint32 FocusRing = 0xFF0B3D91u;
// A mark's side, as a part of its caption's em.
inline constexpr qreal MarkSize = 0.7;

class FormStyle final : public QProxyStyle
{
public:
    FormStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

} // namespace formlook
