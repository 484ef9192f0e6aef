// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FormLook.h"

#include "WindowFrame.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QLayout>
#include <QLoggingCategory>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <optional>

// Where each window is placed, and with what frame: "tsifrolov.look.debug".
Q_LOGGING_CATEGORY(lcLook, "tsifrolov.look", QtInfoMsg)

namespace formlook {

namespace {

struct Fallback
{
    const char *family;
    const char *substitute;
    QFont::StyleHint hint;
};

constexpr Fallback fallbacks[] = {
    {"Lucida Console", "DejaVu Sans Mono", QFont::TypeWriter},
    {"Times New Roman", "DejaVu Serif", QFont::Serif},
};

// Asking the font system costs about a millisecond each time, and dozens of
// controls ask about the same two families while the windows are made.
bool installed(const QString &family)
{
    static QHash<QString, bool> known;
    const auto it = known.constFind(family);
    if (it != known.constEnd())
        return *it;
    const bool has = QFontDatabase::hasFamily(family);
    known.insert(family, has);
    return has;
}

void addFallback(QFont &font)
{
    const QStringList families = font.families();
    if (families.isEmpty())
        return;
    for (const Fallback &f : fallbacks) {
        if (families.first().compare(QLatin1String(f.family), Qt::CaseInsensitive) != 0)
            continue;
        font.setStyleHint(f.hint);
        if (!installed(families.first()))
            font.setFamilies({families.first(), QString::fromLatin1(f.substitute)});
        return;
    }
}

int scaled(int length, qreal factor)
{
    return int(std::lround(length * factor));
}

QSize scaled(QSize size, qreal factor)
{
    return {scaled(size.width(), factor), scaled(size.height(), factor)};
}

// Edges are scaled, not sizes, so that neighbours that touched still touch
// and equal gaps stay equal.
QRect scaled(const QRect &r, qreal factor)
{
    if (factor == 1.0)
        return r;
    const int left = scaled(r.left(), factor);
    const int top = scaled(r.top(), factor);
    return {left, top, scaled(r.left() + r.width(), factor) - left,
            scaled(r.top() + r.height(), factor) - top};
}

struct Anchored
{
    QPointer<QWidget> widget;
    Edges edges;
    QRect design; // geometry in the designed parent
    QSize parentDesign;
};

// One filter per parent: repositions the parent's anchored children on every
// resize of the parent.
class AnchorFilter final : public QObject
{
public:
    static constexpr const char *name = "qt_anchor_filter";

    explicit AnchorFilter(QWidget *parent)
        : QObject(parent)
    {
        setObjectName(QLatin1String(name));
        parent->installEventFilter(this);
    }

    void add(const Anchored &a) { m_items.append(a); }

    // The factor the parent is drawn at; the designed places scale with it.
    void setFactor(qreal factor) { m_factor = factor; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == parent()) {
            const QSize size = static_cast<QWidget *>(watched)->size();
            for (const Anchored &a : std::as_const(m_items))
                place(a, size, m_factor);
        }
        return false;
    }

private:
    static void place(const Anchored &a, QSize parentSize, qreal factor)
    {
        if (!a.widget)
            return;
        QRect r = scaled(a.design, factor);
        const QSize parentDesign = scaled(a.parentDesign, factor);
        const int rightGap = parentDesign.width() - r.right() - 1;
        const int bottomGap = parentDesign.height() - r.bottom() - 1;
        if (a.edges.testFlag(Right)) {
            if (a.edges.testFlag(Left))
                r.setWidth(qMax(0, parentSize.width() - rightGap - r.left()));
            else
                r.moveLeft(parentSize.width() - rightGap - r.width());
        }
        if (a.edges.testFlag(Bottom)) {
            if (a.edges.testFlag(Top))
                r.setHeight(qMax(0, parentSize.height() - bottomGap - r.top()));
            else
                r.moveTop(parentSize.height() - bottomGap - r.height());
        }
        a.widget->setGeometry(r);
    }

    QList<Anchored> m_items;
    qreal m_factor = 1.0;
};

// What a designed control had before any shrinking.
struct Designed
{
    QPointer<QWidget> widget;
    QRect geometry;
    QSize minimum;
    QSize maximum;
    int fontPixels = 0; // 0: the font is inherited
};

bool isDesigned(const QWidget *w)
{
    const QString name = w->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !w->isWindow();
}

// Keeps a window on its screen: places it when it is shown and again once
// the window manager has put its frame around it, whose size is not known
// before; shrinks it where the screen's available area is too small.
class ScreenFit final : public QObject
{
public:
    static constexpr const char *name = "qt_screen_fit";

    explicit ScreenFit(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QLatin1String(name));
        m_design = {window, window->geometry(), window->minimumSize(), window->maximumSize(),
                    fontPixelsOf(window)};
        const auto children = window->findChildren<QWidget *>();
        for (QWidget *w : children)
            if (isDesigned(w) && w->window() == window)
                m_controls.append({w, w->geometry(), w->minimumSize(), w->maximumSize(), fontPixelsOf(w)});
        window->installEventFilter(this);
        // A panel that comes or goes after the start changes the screen's
        // available area: the window fits the new one as it fitted the
        // first, smaller or back to its size, and inside it.
        const auto watch = [this](QScreen *screen) {
            connect(screen, &QScreen::availableGeometryChanged, this, [this, screen] {
                if (m_shown && m_window->isVisible() && m_window->screen() == screen)
                    place(false);
            });
        };
        for (QScreen *screen : QGuiApplication::screens())
            watch(screen);
        connect(qGuiApp, &QGuiApplication::screenAdded, this, watch);
    }

    qreal factor() const { return m_factor; }

    // Centres the window on the available area of its screen, or with
    // `centre` false only moves it back inside, shrinking it first if it
    // does not fit.
    void place(bool centre)
    {
        const QScreen *screen = m_window->screen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        // At a fractional scale the area's size in Qt's pixels is rounded,
        // up as often as down: the window is fitted to a pixel less, so that
        // it never ends a screen pixel past the area, and centred in it.
        QRect fitIn = area;
        if (const qreal ratio = m_window->devicePixelRatioF(); ratio != std::floor(ratio))
            fitIn.adjust(0, 0, -1, -1);
        const QMargins frame = frameOf(m_window);
        m_frameUsed = frame;
        const qreal factor = shrinkFactor(m_design.geometry.size(), frame, fitIn);
        if (factor != m_factor)
            apply(factor);

        const QSize outer = m_window->size().grownBy(frame);
        QPoint topLeft =
            centre ? area.topLeft()
                         + QPoint((area.width() - outer.width()) / 2, (area.height() - outer.height()) / 2)
                   : m_window->frameGeometry().topLeft();
        // The whole frame inside; where even the smallest drawing is too
        // big, its top-left corner, with the caption and the first controls.
        topLeft.setX(qMax(area.left(), qMin(topLeft.x(), area.right() + 1 - outer.width())));
        topLeft.setY(qMax(area.top(), qMin(topLeft.y(), area.bottom() + 1 - outer.height())));
        qCDebug(lcLook) << "placed" << m_window->windowTitle() << "at" << topLeft << "size"
                        << m_window->size() << "frame" << frame
                        << (m_shown ? "" : "before its first showing");
        const QWindow *handle = m_window->windowHandle();
        if (m_askedFrame && !(handle && handle->isExposed())) {
            // Qt learns of the frame only once it is drawn, and would take
            // the frame's corner for the window's own: the window's own
            // corner goes to where the frame leaves it.
            m_window->setGeometry(QRect(topLeft + QPoint(frame.left(), frame.top()), m_window->size()));
        } else if (m_window->frameGeometry().topLeft() != topLeft || !m_window->testAttribute(Qt::WA_Moved)) {
            m_window->move(topLeft);
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!event->spontaneous()) {
                // The first showing centres; a later one keeps where the
                // user left the window, as long as it is on the screen.
                const bool first = !m_shown;
                // Before the first showing, the window manager is asked
                // what frame it will draw: fitted with it now, the window
                // appears where and at the size it stays, instead of being
                // placed again once the frame shows up. Asked once; the
                // answer comes within milliseconds where it comes at all.
                if (first && !m_frameAsked) {
                    m_frameAsked = true;
                    m_askedFrame = askFrameExtents(m_window, std::chrono::milliseconds(250));
                }
                place(first);
                m_shown = true;
                if (first)
                    watchForFrame();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The window manager draws its frame some time after the window is
    // mapped, and says nothing to the window when it does; the window asks
    // for a short while, and once a frame other than the one it was placed
    // with shows up, it is centred again with it (the user has hardly had
    // time to move it).
    void watchForFrame()
    {
        if (!m_watch) {
            m_watch = new QTimer(this);
            m_watch->setInterval(50);
            connect(m_watch, &QTimer::timeout, this, [this] {
                // The short while counts from when the window is on the
                // screen: on a loaded machine that alone can take seconds.
                const QWindow *handle = m_window->windowHandle();
                if (handle && handle->isExposed())
                    ++m_watchTicks;
                if (!m_window->isVisible() || m_watchTicks > 60 || ++m_waitTicks > 600) {
                    m_watch->stop();
                    return;
                }
                const QMargins frame = frameOf(m_window);
                if (frame != m_frameUsed)
                    place(true);
                if (!frame.isNull())
                    m_watch->stop();
            });
        }
        m_watchTicks = 0;
        m_waitTicks = 0;
        m_watch->start();
    }

    static int fontPixelsOf(const QWidget *w)
    {
        const QVariant px = w->property("fontPixelSize");
        return px.isValid() ? px.toInt() : 0;
    }

    // The frame the window manager puts around the window; before the
    // window has one, a caption bar's worth above, as most desktops draw.
    QMargins frameOf(const QWidget *window) const
    {
        if (const QWindow *handle = window->windowHandle(); handle && handle->isExposed())
            return handle->frameMargins();
        if (m_askedFrame)
            return *m_askedFrame;
        return {0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0};
    }

    void apply(qreal factor)
    {
        m_factor = factor;
        m_window->setProperty("shrinkFactor", factor);
        const auto filters = m_window->findChildren<QObject *>(QLatin1String(AnchorFilter::name));
        for (QObject *o : filters)
            if (auto *f = dynamic_cast<AnchorFilter *>(o))
                f->setFactor(factor);
        for (const Designed &d : std::as_const(m_controls)) {
            if (!d.widget)
                continue;
            scaleFont(d.widget, d.fontPixels, factor);
            d.widget->setMinimumSize(scaled(d.minimum, factor));
            if (d.maximum.width() < QWIDGETSIZE_MAX || d.maximum.height() < QWIDGETSIZE_MAX)
                d.widget->setMaximumSize(scaledMaximum(d.maximum, factor));
            // A layout places its own items; the rest sit where the form
            // put them.
            const QWidget *parent = d.widget->parentWidget();
            if (!parent || !parent->layout())
                d.widget->setGeometry(scaled(d.geometry, factor));
        }
        scaleFont(m_window, m_design.fontPixels, factor);
        m_window->setMinimumSize(scaled(m_design.minimum, factor));
        m_window->setMaximumSize(scaledMaximum(m_design.maximum, factor));
        m_window->resize(scaled(m_design.geometry.size(), factor));
    }

    static QSize scaledMaximum(QSize maximum, qreal factor)
    {
        return {maximum.width() < QWIDGETSIZE_MAX ? scaled(maximum.width(), factor) : QWIDGETSIZE_MAX,
                maximum.height() < QWIDGETSIZE_MAX ? scaled(maximum.height(), factor) : QWIDGETSIZE_MAX};
    }

    static void scaleFont(QWidget *w, int designPixels, qreal factor)
    {
        if (designPixels <= 0)
            return;
        QFont font = w->font();
        font.setPixelSize(qMax(1, scaled(designPixels, factor)));
        w->setFont(font);
    }

    QWidget *m_window;
    Designed m_design;
    QList<Designed> m_controls;
    qreal m_factor = 1.0;
    QMargins m_frameUsed;
    bool m_frameAsked = false;
    std::optional<QMargins> m_askedFrame;
    bool m_shown = false;
    QTimer *m_watch = nullptr;
    int m_watchTicks = 0; // while on the screen
    int m_waitTicks = 0; // in all, however long the screen takes
};

} // namespace

const QStringList &defaultFamilies()
{
    static const QStringList families{QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                      QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
    return families;
}

void applyDesignedFonts(QWidget *form)
{
    // The window's default family, for every text the form gives no family
    // of its own; its children inherit it.
    QFont base = form->font();
    base.setFamilies(defaultFamilies());
    base.setStyleHint(QFont::SansSerif);
    form->setFont(base);

    auto apply = [](QWidget *w) {
        const QVariant px = w->property("fontPixelSize");
        if (!px.isValid())
            return;
        QFont font = w->font();
        font.setPixelSize(px.toInt());
        addFallback(font);
        w->setFont(font);
    };
    apply(form);
    const auto children = form->findChildren<QWidget *>();
    for (QWidget *w : children)
        apply(w);
}

void tint(QWidget *button, quint32 tint, quint32 textColour)
{
    QPalette pal = button->palette();
    pal.setColor(QPalette::Button, QColor::fromRgba(tint));
    pal.setColor(QPalette::ButtonText, QColor::fromRgba(textColour));
    button->setPalette(pal);
}

void textColour(QWidget *label, quint32 colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(pal);
}

qreal shrinkFactor(QSize design, QMargins frame, QRect area)
{
    if (design.isEmpty() || area.isEmpty())
        return 1.0;
    // The frame keeps its size; only the window's inside shrinks.
    const qreal across = qreal(area.width() - frame.left() - frame.right()) / design.width();
    const qreal down = qreal(area.height() - frame.top() - frame.bottom()) / design.height();
    const qreal factor = qMin(across, down);
    if (factor >= 1.0)
        return 1.0;
    // Sizes are whole pixels: a factor a hair too big could leave the
    // window one pixel over the edge.
    return qMax(minimumShrink, std::floor(factor * 1000.0) / 1000.0);
}

namespace {

ScreenFit *screenFitOf(const QWidget *window)
{
    return dynamic_cast<ScreenFit *>(
        window->findChild<QObject *>(QLatin1String(ScreenFit::name), Qt::FindDirectChildrenOnly));
}

} // namespace

qreal shrinkFactor(const QWidget *window)
{
    const ScreenFit *fit = screenFitOf(window);
    return fit ? fit->factor() : 1.0;
}

void fitToScreen(QWidget *window)
{
    ScreenFit *fit = screenFitOf(window);
    if (!fit)
        fit = new ScreenFit(window);
    fit->place(true);
}

void anchor(QWidget *widget, Edges edges, QSize parentDesignSize)
{
    QWidget *parent = widget->parentWidget();
    if (!parent)
        return;
    auto *filter = dynamic_cast<AnchorFilter *>(
        parent->findChild<QObject *>(QLatin1String(AnchorFilter::name), Qt::FindDirectChildrenOnly));
    if (!filter)
        filter = new AnchorFilter(parent);
    filter->add({widget, edges, widget->geometry(), parentDesignSize});
}

} // namespace formlook
