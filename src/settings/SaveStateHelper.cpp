// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SaveStateHelper.h"

#include "StateFormat.h"
#include "StateStore.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QJsonObject>
#include <QLocale>
#include <QLabel>
#include <QWidget>
#include <QtDebug>

#include <exception>

using stateformat::Member;
using stateformat::StateError;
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

[[noreturn]] void wrongType(const QString &name, const char *expected)
{
    throw StateError(QStringLiteral("The data of %1 is not %2").arg(name, QLatin1String(expected)));
}

void restoreOne(QObject *c, const QJsonObject &state)
{
    const QString name = c->objectName();
    const Value current = valueOf(c);
    const auto member = state.constFind(name);
    if (member == state.constEnd()) {
        if (std::holds_alternative<std::monostate>(current))
            return;
        throw StateError(QStringLiteral("The state has no member for %1").arg(name));
    }
    if (!member->isObject())
        throw StateError(QStringLiteral("The member for %1 is not an object").arg(name));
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
            wrongType(name, "a string");
        // A text the store would refuse to write is damage here already, so
        // that what comes up can always be kept.
        stateformat::checkTextLength(name, text);
        if (auto *label = qobject_cast<QLabel *>(c))
            label->setText(text);
    }
}

QString describe(const QWidget *form)
{
    return QStringLiteral("%1(0x%2, name = \"%3\")")
        .arg(QString::fromLatin1(form->metaObject()->className()))
        .arg(quintptr(form), 0, 16)
        .arg(form->objectName());
}

void logFailure(const QWidget *form, const char *message)
{
    qDebug("%s (%s): %s", "SaveStateHelper", qPrintable(describe(form)), message);
}

void logFailure(const QWidget *form, const QString &message)
{
    logFailure(form, message.toUtf8().constData());
}

} // namespace

namespace SaveStateHelper {

void RestoreComponentState(StateStore &store, QWidget *form)
{
    try {
        const QByteArray block = store.block(StateStore::blockName(form));
        if (block.isEmpty())
            return;
        const QJsonObject state = stateformat::decodeBlock(block);
        for (QObject *c : components(form))
            restoreOne(c, state);
    } catch (const std::exception &e) {
        logFailure(form, e.what());
    }
}

void StoreComponentState(StateStore &store, QWidget *form)
{
    try {
        QList<Member> members;
        for (const QObject *c : components(form))
            members.append(Member{c->objectName(), valueOf(c)});
        const QByteArray block = stateformat::encodeBlock(members);
        store.setBlock(StateStore::blockName(form), block);
    } catch (const std::exception &e) {
        logFailure(form, e.what());
    }
}

StateStore::WriteResult WriteStateFile(StateStore &store, QWidget *form, StateStore::When when)
{
    const StateStore::WriteResult result = store.writeFile(StateStore::blockName(form), when);
    if (!result.ok)
        logFailure(form, QStringLiteral("The state file %1 could not be written: %2")
                             .arg(result.path, result.reason));
    return result;
}

} // namespace SaveStateHelper
