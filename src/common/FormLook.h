// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Shared finishing touches for the Designer forms: pixel-exact fonts with
// Cyrillic-capable fallbacks, and edge anchoring for controls that follow the
// window's size.
#pragma once

#include <QFlags>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QStringList>

class QWidget;

namespace formlook {

// Designer files can only store point sizes, which depend on the screen's DPI
// setting; the forms are laid out in logical pixels, so each control carries
// its em height in a dynamic "fontPixelSize" property and this applies it.
// It also gives "Lucida Console" and "Times New Roman" fallbacks that exist on
// a stock Linux desktop and have Cyrillic glyphs.
// The window's own default family, which the texts without a family of
// their own take, is the first of defaultFamilies() that is installed.
void applyDesignedFonts(QWidget *form);

// Liberation Sans, narrow enough that every caption fits its control with
// room to spare at every display scale (DejaVu Sans, the desktop's usual
// default, is an eighth wider: "Сброс статистики" touches its button's
// frame); where it is missing, Arial, whose widths it shares (Windows has
// it, and seldom Liberation Sans), then Noto Sans, then DejaVu Sans.
const QStringList &defaultFamilies();

enum Edge { Left = 0x1, Top = 0x2, Right = 0x4, Bottom = 0x8 };
Q_DECLARE_FLAGS(Edges, Edge)

// A button's tint and caption colour (opaque ARGB), in every state, drawn
// as such by the Fusion style.
void tint(QWidget *button, quint32 tint, quint32 textColour = 0xFF000000u);
// A label's text colour (opaque ARGB).
void textColour(QWidget *label, quint32 colour);

// Opens the window centred on its screen's available area (panels
// excluded), its whole frame inside that area. Where the area is too small
// for the window, the window and every control on it are drawn smaller by
// one factor below 1, the layout's proportions kept; at sizes that fit,
// nothing changes. Call once the window's controls are in their designed
// places; it then follows the window's showing and its frame.
void fitToScreen(QWidget *window);

// The factor fitToScreen draws the window at: 1 where it fits.
qreal shrinkFactor(const QWidget *window);

// The factor a window of the given size takes to fit its frame into the
// area: 1 where it fits, never below minimumShrink.
qreal shrinkFactor(QSize design, QMargins frame, QRect area);
inline constexpr qreal minimumShrink = 0.5;

// Keeps the widget's distances to the given edges of its parent as they were
// in a parent of designSize. Anchoring Left|Right stretches the width,
// Right alone keeps the widget at the right edge.
void anchor(QWidget *widget, Edges edges, QSize parentDesignSize);

} // namespace formlook

Q_DECLARE_OPERATORS_FOR_FLAGS(formlook::Edges)
