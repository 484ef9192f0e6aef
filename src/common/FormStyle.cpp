// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FormStyle.h"

#include <QFontInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <cmath>

namespace formlook {

namespace {

// The em of the text beside a mark, in logical pixels.
qreal emOf(const QStyleOption *option, const QWidget *widget)
{
    if (widget) {
        const QFont font = widget->font();
        return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    }
    // Without a widget, the option's metrics: a line is about 1.15 em.
    return option ? option->fontMetrics.height() / 1.15 : 0.0;
}

int markSide(const QStyleOption *option, const QWidget *widget, int fallback)
{
    const qreal em = emOf(option, widget);
    return em > 0 ? qMax(fallback, int(std::lround(em * MarkSize))) : fallback;
}

// The square the mark is drawn in, centred in the rectangle the style gave.
QRectF markSquare(const QRect &r)
{
    const qreal side = qMin(r.width(), r.height());
    return QRectF(r.x() + (r.width() - side) / 2.0, r.y() + (r.height() - side) / 2.0, side, side);
}

struct MarkColours
{
    QColor face;
    QColor outline;
    QColor mark;
};

MarkColours markColours(const QStyleOption *option)
{
    const bool enabled = option->state & QStyle::State_Enabled;
    const QPalette &pal = option->palette;
    MarkColours c;
    c.face = enabled ? pal.color(QPalette::Base) : pal.color(QPalette::Window);
    if (enabled && (option->state & QStyle::State_Sunken))
        c.face = c.face.darker(112);
    // A greyed-out choice keeps a lighter outline, as disabled controls do.
    c.outline = enabled ? QColor::fromRgba(MarkOutline) : pal.color(QPalette::Disabled, QPalette::WindowText);
    c.mark = pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    return c;
}

qreal channel(qreal c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance and contrast ratio as the accessibility guidelines
// define them.
qreal luminance(const QColor &c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

qreal contrast(const QColor &a, const QColor &b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor withLightness(const QColor &c, qreal lightness)
{
    const QColor hsl = c.toHsl();
    return QColor::fromHslF(qMax(0.0f, hsl.hslHueF()), hsl.hslSaturationF(), float(lightness));
}

// A tinted button's face: the tint, with its hue and saturation, made only
// as much lighter as the caption needs to reach 4.5:1 against the darkest
// part of the face (drawTintedFace shades it 8 % darker towards the bottom;
// the rest is room). Black on the keypad's yellow needs no lightening and
// stays as it is.
QColor readableFace(const QColor &tint, const QColor &text)
{
    constexpr qreal wanted = 4.5;
    auto darkest = [](const QColor &face) { return face.darker(112); };
    if (contrast(darkest(tint), text) >= wanted)
        return tint;
    qreal dark = tint.toHsl().lightnessF(); // too dark to read on
    qreal light = 1.0; // readable
    for (int i = 0; i < 16; ++i) {
        const qreal middle = (dark + light) / 2;
        if (contrast(darkest(withLightness(tint, middle)), text) >= wanted)
            light = middle;
        else
            dark = middle;
    }
    return withLightness(tint, light);
}

// A button with a tint of its own. Fusion would lighten, desaturate and
// shade the colour, which bleaches a light tint to white at the top; this
// face keeps its hue from top to bottom, shaded only slightly, and a frame
// that stands out from the window.
void drawTintedFace(QPainter *painter, const QStyleOptionButton &option, const QColor &face)
{
    const bool pressed = option.state & (QStyle::State_Sunken | QStyle::State_On);
    const QColor top = pressed ? face.darker(112) : face;
    const QColor bottom = pressed ? face.darker(104) : face.darker(108);
    const QRectF r = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, top);
    shade.setColorAt(1, bottom);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(face.darker(200), 1));
    painter->setBrush(shade);
    painter->drawRoundedRect(r, 2, 2);
    painter->restore();
}

// Two pixels wide on every side, drawn as filled bands so that no scale
// rounds the ring down to one device pixel.
void drawRing(QPainter *painter, const QRect &r)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(FocusRing));
    const QRegion ring = QRegion(r).subtracted(QRegion(r.adjusted(2, 2, -2, -2)));
    for (const QRect &band : ring)
        painter->drawRect(band);
    painter->restore();
}

} // namespace

FormStyle::FormStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

int FormStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        return markSide(option, widget, QProxyStyle::pixelMetric(metric, option, widget));
    case PM_RadioButtonLabelSpacing:
    case PM_CheckBoxLabelSpacing: {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        return qMax(base, int(std::lround(emOf(option, widget) * 0.15)));
    }
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void FormStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // A button with the keyboard's focus: the ring just inside its frame,
    // clear of the caption.
    if (element == CE_PushButton && (option->state & State_HasFocus)
        && (option->state & State_KeyboardFocusChange))
        drawRing(painter, option->rect.adjusted(1, 1, -1, -1));
}

void FormStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const
{
    switch (element) {
    case PE_IndicatorRadioButton: {
        const MarkColours c = markColours(option);
        const QRectF square = markSquare(option->rect);
        const qreal pen = qMax(1.5, square.width() / 12.0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(c.outline, pen));
        painter->setBrush(c.face);
        painter->drawEllipse(square.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2));
        if (option->state & State_On) {
            const qreal inset = square.width() * 0.27;
            painter->setPen(Qt::NoPen);
            painter->setBrush(c.mark);
            painter->drawEllipse(square.adjusted(inset, inset, -inset, -inset));
        }
        painter->restore();
        return;
    }
    case PE_IndicatorCheckBox: {
        const MarkColours c = markColours(option);
        const QRectF square = markSquare(option->rect);
        const qreal side = square.width();
        const qreal pen = qMax(1.5, side / 12.0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(c.outline, pen));
        painter->setBrush(c.face);
        painter->drawRoundedRect(square.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), side / 8, side / 8);
        if (option->state & (State_On | State_NoChange)) {
            QPainterPath tick;
            if (option->state & State_NoChange) {
                tick.moveTo(square.left() + side * 0.25, square.center().y());
                tick.lineTo(square.right() - side * 0.25, square.center().y());
            } else {
                tick.moveTo(square.left() + side * 0.22, square.top() + side * 0.52);
                tick.lineTo(square.left() + side * 0.42, square.top() + side * 0.72);
                tick.lineTo(square.left() + side * 0.78, square.top() + side * 0.30);
            }
            painter->setPen(QPen(c.mark, qMax(2.0, side / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }
        painter->restore();
        return;
    }
    case PE_PanelButtonCommand: {
        // The button's frame stays as it is with the focus; the ring drawn
        // over the button shows it instead (drawControl).
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            if (widget && widget->palette().isBrushSet(QPalette::Active, QPalette::Button)) {
                drawTintedFace(painter, *button,
                               readableFace(button->palette.color(QPalette::Button),
                                            button->palette.color(QPalette::ButtonText)));
                return;
            }
            QStyleOptionButton plain = *button;
            plain.state &= ~State_HasFocus;
            QProxyStyle::drawPrimitive(element, &plain, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    case PE_FrameFocusRect: {
        // Shown, as Fusion does, once the keyboard has moved the focus, not
        // on every key the mouse pressed.
        if (!(option->state & State_KeyboardFocusChange))
            return;
        drawRing(painter, option->rect);
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

} // namespace formlook
