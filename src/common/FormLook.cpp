// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FormLook.h"

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QWidget>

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

struct Anchored
{
    QPointer<QWidget> widget;
    Edges edges;
    QRect design;      // geometry in the designed parent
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

    void add(const Anchored &a)
    {
        m_items.append(a);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == parent()) {
            const QSize size = static_cast<QWidget *>(watched)->size();
            for (const Anchored &a : std::as_const(m_items))
                place(a, size);
        }
        return false;
    }

private:
    static void place(const Anchored &a, QSize parentSize)
    {
        if (!a.widget)
            return;
        QRect r = a.design;
        const int rightGap = a.parentDesign.width() - a.design.right() - 1;
        const int bottomGap = a.parentDesign.height() - a.design.bottom() - 1;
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
};

} // namespace

void applyDesignedFonts(QWidget *form)
{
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

void anchor(QWidget *widget, Edges edges, QSize parentDesignSize)
{
    QWidget *parent = widget->parentWidget();
    if (!parent)
        return;
    auto *filter = dynamic_cast<AnchorFilter *>(parent->findChild<QObject *>(
        QLatin1String(AnchorFilter::name), Qt::FindDirectChildrenOnly));
    if (!filter)
        filter = new AnchorFilter(parent);
    filter->add({widget, edges, widget->geometry(), parentDesignSize});
}

} // namespace formlook
