// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FormAccess.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace formlook {

namespace {

class GroupAccess;

// Which group each choice is in, and each window's groups, while they live.
QHash<const QObject *, GroupAccess *> &groupOfChoice()
{
    static QHash<const QObject *, GroupAccess *> map;
    return map;
}

QHash<const QObject *, QList<GroupAccess *>> &groupsOfWindow()
{
    static QHash<const QObject *, QList<GroupAccess *>> map;
    return map;
}

const char *const roleProperty = "tsifrolov_accessibleRole";

// A group of choices: a "grouping" named by its heading, holding the
// choices. It has no widget of its own.
class GroupAccess final : public QAccessibleInterface
{
public:
    GroupAccess(QWidget *window, const ChoiceGroup &group)
        : m_window(window)
        , m_heading(group.heading)
    {
        for (QAbstractButton *b : group.choices)
            m_choices.append(b);
    }

    bool isValid() const override { return m_window && m_heading; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_window ? m_window->window()->windowHandle() : nullptr; }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_window); }
    int childCount() const override { return int(m_choices.size()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= m_choices.size() || !m_choices.at(index))
            return nullptr;
        return QAccessible::queryAccessibleInterface(m_choices.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        for (int i = 0; i < m_choices.size(); ++i)
            if (m_choices.at(i) == child->object())
                return i;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < m_choices.size(); ++i)
            if (QAccessibleInterface *c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        for (int i = 0; i < m_choices.size(); ++i)
            if (m_choices.at(i) && m_choices.at(i)->hasFocus())
                return child(i);
        return nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !m_heading)
            return {};
        // "Количество цифр:" is read as a name, without its colon.
        QString name = m_heading->text().trimmed();
        if (name.endsWith(QLatin1Char(':')))
            name.chop(1);
        return name;
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        QRect r;
        for (const QPointer<QAbstractButton> &b : m_choices)
            if (b)
                r |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
        return r;
    }
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !m_window || !m_window->isVisible();
        return s;
    }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override
    {
        QList<QPair<QAccessibleInterface *, QAccessible::Relation>> found;
        if ((match & QAccessible::Label) && m_heading)
            found.append({QAccessible::queryAccessibleInterface(m_heading), QAccessible::Label});
        return found;
    }

    // Where the group stands in reading order: where its first choice is.
    QPoint place() const
    {
        return m_choices.isEmpty() || !m_choices.first() ? QPoint() : m_choices.first()->pos();
    }
    bool holds(const QObject *o) const
    {
        return std::any_of(m_choices.cbegin(), m_choices.cend(),
                           [o](const QPointer<QAbstractButton> &b) { return b == o; });
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QLabel> m_heading;
    QList<QPointer<QAbstractButton>> m_choices;
};

// A window with its role; with groups, its children in reading order.
class WindowAccess final : public QAccessibleWidget
{
public:
    WindowAccess(QWidget *w, QAccessible::Role role)
        : QAccessibleWidget(w, role)
    {
    }

    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> all = children();
        return index >= 0 && index < all.size() ? all.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(children().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    QList<QAccessibleInterface *> children() const
    {
        const QList<GroupAccess *> groups = groupsOfWindow().value(object());
        QList<QAccessibleInterface *> plain;
        const int n = QAccessibleWidget::childCount();
        for (int i = 0; i < n; ++i)
            plain.append(QAccessibleWidget::child(i));
        if (groups.isEmpty())
            return plain;
        struct Item
        {
            QPoint at;
            QAccessibleInterface *iface;
        };
        QList<Item> items;
        for (QAccessibleInterface *c : std::as_const(plain)) {
            const bool grouped = std::any_of(groups.cbegin(), groups.cend(),
                                             [c](const GroupAccess *g) { return g->holds(c->object()); });
            if (!grouped) {
                const auto *w = qobject_cast<const QWidget *>(c->object());
                items.append({w ? w->pos() : QPoint(), c});
            }
        }
        for (GroupAccess *g : groups)
            items.append({g->place(), g});
        // Top to bottom; within one line (tops less than half a line apart),
        // left to right.
        std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
            if (qAbs(a.at.y() - b.at.y()) > 12)
                return a.at.y() < b.at.y();
            return a.at.x() < b.at.x();
        });
        QList<QAccessibleInterface *> ordered;
        for (const Item &i : std::as_const(items))
            ordered.append(i.iface);
        return ordered;
    }
};

// A choice in a group: what Qt says about a radio button, with the group
// as its parent.
class ChoiceAccess final : public QAccessibleWidget
{
public:
    explicit ChoiceAccess(QAbstractButton *b)
        : QAccessibleWidget(b, QAccessible::RadioButton)
    {
    }

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QAccessibleInterface *parent() const override
    {
        if (GroupAccess *g = groupOfChoice().value(object()))
            return g;
        return QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return QString(button()->text()).remove(QLatin1Char('&'));
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (button()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &action) override
    {
        if (action == pressAction() || action == toggleAction()) {
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

const char *const changingTextProperty = "tsifrolov_changingText";
// Marks the child that carries announcements to screen readers on Qt 6.4.
const char *const announcerProperty = "tsifrolov_announcer";

// A label read as text: Qt's own interface for a label has a name but no
// text, and without one the platform's bridge drops its text changes.
class ChangingTextAccess final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ChangingTextAccess(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QLabel *label() const { return static_cast<QLabel *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && label()->accessibleName().isEmpty())
            return label()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }

    // QAccessibleTextInterface: the whole text, nothing selected, the
    // caret after the last character.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override
    {
        const QString all = label()->text();
        start = qBound(0, start, int(all.size()));
        end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(label()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (w->isWindow()) {
        const QVariant role = w->property(roleProperty);
        if (role.isValid())
            return new WindowAccess(w, QAccessible::Role(role.toInt()));
        return nullptr;
    }
    if (groupOfChoice().contains(object))
        return new ChoiceAccess(static_cast<QAbstractButton *>(w));
    if (w->property(changingTextProperty).toBool())
        if (auto *label = qobject_cast<QLabel *>(w))
            return new ChangingTextAccess(label);
    if (w->property(announcerProperty).toBool())
        return new QAccessibleWidget(w, QAccessible::Notification);
    return nullptr;
}

void installFactory()
{
    static const bool installed = (QAccessible::installFactory(factory), true);
    Q_UNUSED(installed);
}

// Qt makes an object's interface the first time anything asks, and keeps
// it: a label or a button told its text by the form already has Qt's own.
// Dropped, the next question makes it anew through the factory above.
void forgetInterface(QObject *object)
{
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Qt 6.4 has no announcement. A screen reader speaks a notification the
// moment it shows (Orca does; it cannot speak a changed description or
// name, which Qt 6.4 sends without the text): an empty child of the window,
// a pixel big and drawing nothing, named by the message. A new one for each
// message, since screen readers keep what they once read of an object and
// Qt 6.4 does not tell them its new name; the one before goes. It has no
// object name, so no saved state counts it as one of the form's controls,
// and it never takes the focus or a click.
void showAnnouncer(QWidget *window, const QString &message)
{
    const auto children = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : children)
        if (w->property(announcerProperty).toBool())
            w->deleteLater();
    auto *announcer = new QWidget(window);
    announcer->setProperty(announcerProperty, true);
    announcer->setAttribute(Qt::WA_TransparentForMouseEvents);
    announcer->setFocusPolicy(Qt::NoFocus);
    announcer->setGeometry(0, 0, 1, 1);
    announcer->setAccessibleName(message);
    announcer->lower();
    announcer->show();
}
#endif

} // namespace

void exposeWindow(QWidget *window, QAccessible::Role role, const QList<ChoiceGroup> &groups)
{
    installFactory();
    forgetInterface(window);
    window->setProperty(roleProperty, int(role));
    QList<GroupAccess *> made;
    QList<QAccessible::Id> ids;
    for (const ChoiceGroup &g : groups) {
        auto *group = new GroupAccess(window, g);
        // The registry owns it from here and hands out its id.
        ids.append(QAccessible::registerAccessibleInterface(group));
        made.append(group);
        for (QAbstractButton *b : g.choices) {
            forgetInterface(b);
            groupOfChoice().insert(b, group);
        }
    }
    groupsOfWindow().insert(window, made);
    QObject::connect(window, &QObject::destroyed, window, [window, ids] {
        auto &choices = groupOfChoice();
        const QList<GroupAccess *> gone = groupsOfWindow().take(window);
        for (auto it = choices.begin(); it != choices.end();)
            it = gone.contains(it.value()) ? choices.erase(it) : std::next(it);
        for (const QAccessible::Id id : ids)
            QAccessible::deleteAccessibleInterface(id);
    });
}

} // namespace formlook

namespace formlook {

void exposeChangingText(QLabel *label)
{
    installFactory();
    forgetInterface(label);
    label->setProperty(changingTextProperty, true);
}

void changeText(QLabel *label, const QString &text)
{
    const QString old = label->text();
    if (text == old)
        return;
    label->setText(text);
    QAccessibleTextUpdateEvent changed(label, 0, old, text);
    QAccessible::updateAccessibility(&changed);
}

void announce(QWidget *source, const QString &message)
{
    if (!QAccessible::isActive())
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(source, message);
    QAccessible::updateAccessibility(&event);
#else
    showAnnouncer(source->window(), message);
#endif
}

} // namespace formlook
