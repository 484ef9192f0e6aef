// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SaveStateHelper.h"

#include "StateFormat.h"
#include "StateLog.h"
#include "StateStore.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QWidget>

using stateformat::Member;
using stateformat::Value;

namespace {

bool isComponent(const QObject *o)
{
    const QString name = o->objectName();
    // Qt names its own inner parts "qt_..."; they belong to their widget.
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
        return false;
    return o->isWidgetType();
}

void collect(const QObject *parent, QList<QObject *> *out)
{
    for (QObject *child : parent->children()) {
        // A window of its own that the dialog owns (a tool tip, the warning
        // that a save failed) is no control of the form, and nothing of it
        // belongs in the state.
        if (child->isWidgetType() && static_cast<const QWidget *>(child)->isWindow())
            continue;
        if (isComponent(child))
            out->append(child);
        if (child->isWidgetType())
            collect(child, out);
    }
}

QList<QObject *> components(const QWidget *form)
{
    QList<QObject *> list;
    collect(form, &list);
    return list;
}

Value valueOf(const QObject *c)
{
    if (const auto *label = qobject_cast<const QLabel *>(c))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(c)) {
        if (button->isCheckable())
            return button->isChecked();
        return std::monostate{};
    }
    return std::monostate{};
}

// Unmarking the marked radio button of a group is refused by Qt while the
// group is exclusive, so the group lets go for the moment of the change.
void setMarked(QAbstractButton *button, bool marked)
{
    if (marked || !button->isChecked()) {
        button->setChecked(marked);
        return;
    }
    if (QButtonGroup *group = button->group(); group && group->exclusive()) {
        group->setExclusive(false);
        button->setChecked(false);
        group->setExclusive(true);
    } else if (button->autoExclusive()) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    } else {
        button->setChecked(false);
    }
}

Failure wrongType(const QString &name, const char *expected)
{
    return {QStringLiteral("The data of %1 is not %2").arg(name, QLatin1String(expected))};
}

Result<> restoreOne(QObject *c, const QJsonObject &state)
{
    const QString name = c->objectName();
    const Value current = valueOf(c);
    const auto member = state.constFind(name);
    if (member == state.constEnd()) {
        if (std::holds_alternative<std::monostate>(current))
            return {};
        return Failure{QStringLiteral("The state has no member for %1").arg(name)};
    }
    if (!member->isObject())
        return Failure{QStringLiteral("The member for %1 is not an object").arg(name)};
    const QJsonValue data = member->toObject().value(QLatin1String("data"));

    if (std::holds_alternative<bool>(current)) {
        if (auto *button = qobject_cast<QAbstractButton *>(c))
            setMarked(button, data.isBool() && data.toBool());
    } else if (std::holds_alternative<QString>(current)) {
        QString text;
        if (data.isString())
            text = data.toString();
        else if (data.isDouble())
            text = QString::number(data.toDouble(), 'g', QLocale::FloatingPointShortest);
        else
            return wrongType(name, "a string");
        // A text the store would refuse to write is damage here already, so
        // that what comes up can always be kept.
        if (Result<> length = stateformat::checkTextLength(name, text); !length.ok())
            return length;
        if (auto *label = qobject_cast<QLabel *>(c))
            label->setText(text);
    }
    return {};
}

QString describe(const QWidget *form)
{
    return QStringLiteral("%1(0x%2, name = \"%3\")")
        .arg(QString::fromLatin1(form->metaObject()->className()))
        .arg(quintptr(form), 0, 16)
        .arg(form->objectName());
}

// The one place a failure of the store becomes a line of the log: a debug
// line for what the designed state stands in for, a warning for settings
// that could not be saved.
template <typename T>
const Result<T> &logged(const QWidget *form, const Result<T> &result, QtMsgType type = QtDebugMsg)
{
    if (result.ok())
        return result;
    if (type == QtWarningMsg)
        qCWarning(lcState, "%s (%s): %s", "SaveStateHelper", qPrintable(describe(form)),
                  result.reason().toUtf8().constData());
    else
        qCDebug(lcState, "%s (%s): %s", "SaveStateHelper", qPrintable(describe(form)),
                result.reason().toUtf8().constData());
    return result;
}

Result<> restore(StateStore &store, const QString &blockName, QWidget *form)
{
    const Result<QByteArray> block = store.block(blockName);
    if (!block.ok() || block.value().isEmpty())
        return Result<>(block);
    const Result<QJsonObject> state = stateformat::decodeBlock(block.value());
    if (!state.ok())
        return Result<>(state);
    for (QObject *c : components(form))
        if (Result<> done = restoreOne(c, state.value()); !done.ok())
            return done;
    return {};
}

} // namespace

namespace SaveStateHelper {

void restoreComponentState(StateStore &store, const QString &blockName, QWidget *form)
{
    (void)logged(form, restore(store, blockName, form));
}

void storeComponentState(StateStore &store, const QString &blockName, QWidget *form)
{
    QList<Member> members;
    for (const QObject *c : components(form))
        members.append(Member{c->objectName(), valueOf(c)});
    const Result<QByteArray> block = logged(form, stateformat::encodeBlock(members));
    if (block.ok())
        store.setBlock(blockName, block.value());
}

Result<> writeStateFile(StateStore &store, const QString &blockName, QWidget *form, StateStore::When when)
{
    const Result<> written = store.writeFile(blockName, when);
    if (!written.ok())
        (void)logged(
            form,
            Result<>(Failure{QStringLiteral("The state file %1 could not be written: %2")
                                 .arg(statefile::displayPath(store.filePath(blockName)), written.reason())}),
            QtWarningMsg);
    return written;
}

} // namespace SaveStateHelper
