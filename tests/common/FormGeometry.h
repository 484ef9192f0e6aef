// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where the controls of the three windows are, read from the forms the
// windows are made from, so that whatever clicks on the real program from
// outside (the end-to-end tests, scripts/screenshots through click-points)
// follows a form when it changes instead of clicking at an old place.
//
// Positions are logical pixels relative to the window's client area at its
// designed size. Most controls are placed absolutely. The main window stacks
// its three panels in a vertical layout without margins or spacing, two of
// fixed height and one taking the rest, so the bottom panel sits at the
// bottom of the window and a control's position is its own plus its
// panel's. A layout of any other kind is reported as an error: a guess would
// only click next to the control.
//
// Qt Core only, so that the click-points tool needs no display.

#include <QFile>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <optional>

class FormGeometry
{
public:
    struct Control
    {
        QString name;
        QString className;
        QRect rect; // in the window
    };

    // Reads a form file; isValid() tells whether every control could be placed.
    explicit FormGeometry(const QString &uiPath)
    {
        QFile file(uiPath);
        if (!file.open(QIODevice::ReadOnly)) {
            error = uiPath + QStringLiteral(": ") + file.errorString();
            return;
        }
        QXmlStreamReader xml(&file);
        std::optional<Node> form;
        if (xml.readNextStartElement() && xml.name() == u"ui") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"widget" && !form)
                    form = readWidget(xml);
                else
                    xml.skipCurrentElement();
            }
        }
        if (xml.hasError())
            fail(xml.errorString());
        else if (!form || !form->geometry)
            fail(QStringLiteral("no top-level widget with a geometry"));
        if (!error.isEmpty()) {
            error = uiPath + QStringLiteral(": ") + error;
            return;
        }
        formSize = form->geometry->size();
        place(*form, QRect(QPoint(0, 0), formSize));
        if (!error.isEmpty())
            error = uiPath + QStringLiteral(": ") + error;
    }

    bool isValid() const { return error.isEmpty(); }
    QString errorString() const { return error; }

    // The window's designed size.
    QSize size() const { return formSize; }

    // Every named widget below the window, in the order of the form.
    const QList<Control> &controls() const { return all; }

    // The control's place in the window; null for a name the form lacks.
    QRect rect(const QString &name) const
    {
        const int i = index.value(name, -1);
        return i < 0 ? QRect() : all.at(i).rect;
    }

    // Where a user clicks the control: a radio button or a check box on its
    // mark at the left (its caption may be shorter than its box), anything
    // else in its middle. (-1, -1) for a name the form lacks.
    QPoint clickPoint(const QString &name) const
    {
        const int i = index.value(name, -1);
        if (i < 0)
            return {-1, -1};
        const Control &c = all.at(i);
        const bool marked = c.className == u"QRadioButton" || c.className == u"QCheckBox";
        return {c.rect.x() + (marked ? 8 : c.rect.width() / 2), c.rect.y() + c.rect.height() / 2};
    }

private:
    struct Node
    {
        QString className;
        QString name;
        std::optional<QRect> geometry;
        std::optional<QSize> minimumSize;
        std::optional<QSize> maximumSize;
        QList<Node> children; // placed by their own geometry
        QString layoutClass; // empty: no layout
        QHash<QString, int> layoutNumbers;
        QList<Node> layoutItems;
        bool layoutHasOtherItems = false;
    };

    void fail(const QString &why)
    {
        if (error.isEmpty())
            error = why;
    }

    static int readInt(QXmlStreamReader &xml) { return xml.readElementText().trimmed().toInt(); }

    static QRect readRect(QXmlStreamReader &xml)
    {
        QRect r;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"x")
                r.moveLeft(readInt(xml));
            else if (xml.name() == u"y")
                r.moveTop(readInt(xml));
            else if (xml.name() == u"width")
                r.setWidth(readInt(xml));
            else if (xml.name() == u"height")
                r.setHeight(readInt(xml));
            else
                xml.skipCurrentElement();
        }
        return r;
    }

    static QSize readSize(QXmlStreamReader &xml)
    {
        QSize s;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"width")
                s.setWidth(readInt(xml));
            else if (xml.name() == u"height")
                s.setHeight(readInt(xml));
            else
                xml.skipCurrentElement();
        }
        return s;
    }

    // At <widget>; returns at its end.
    Node readWidget(QXmlStreamReader &xml)
    {
        Node n;
        n.className = xml.attributes().value(QLatin1String("class")).toString();
        n.name = xml.attributes().value(QLatin1String("name")).toString();
        while (xml.readNextStartElement()) {
            if (xml.name() == u"property") {
                const QString property = xml.attributes().value(QLatin1String("name")).toString();
                while (xml.readNextStartElement()) {
                    if (property == u"geometry" && xml.name() == u"rect")
                        n.geometry = readRect(xml);
                    else if (property == u"minimumSize" && xml.name() == u"size")
                        n.minimumSize = readSize(xml);
                    else if (property == u"maximumSize" && xml.name() == u"size")
                        n.maximumSize = readSize(xml);
                    else
                        xml.skipCurrentElement();
                }
            } else if (xml.name() == u"widget") {
                n.children.append(readWidget(xml));
            } else if (xml.name() == u"layout") {
                readLayout(xml, n);
            } else {
                xml.skipCurrentElement();
            }
        }
        return n;
    }

    // At <layout>; returns at its end.
    void readLayout(QXmlStreamReader &xml, Node &owner)
    {
        owner.layoutClass = xml.attributes().value(QLatin1String("class")).toString();
        while (xml.readNextStartElement()) {
            if (xml.name() == u"property") {
                const QString property = xml.attributes().value(QLatin1String("name")).toString();
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"number")
                        owner.layoutNumbers.insert(property, readInt(xml));
                    else
                        xml.skipCurrentElement();
                }
            } else if (xml.name() == u"item") {
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"widget")
                        owner.layoutItems.append(readWidget(xml));
                    else {
                        owner.layoutHasOtherItems = true;
                        xml.skipCurrentElement();
                    }
                }
            } else {
                xml.skipCurrentElement();
            }
        }
    }

    void add(const Node &n, const QRect &r)
    {
        if (n.name.isEmpty())
            return;
        if (index.contains(n.name)) {
            fail(QStringLiteral("two widgets named ") + n.name);
            return;
        }
        index.insert(n.name, int(all.size()));
        all.append({n.name, n.className, r});
    }

    // Places the widget's children, the widget being at `r` in the window.
    void place(const Node &n, const QRect &r)
    {
        for (const Node &child : n.children) {
            if (!child.geometry) {
                fail(QStringLiteral("no geometry for ") + child.name);
                continue;
            }
            const QRect at = child.geometry->translated(r.topLeft());
            add(child, at);
            place(child, at);
        }
        if (!n.layoutClass.isEmpty())
            placeColumn(n, r);
    }

    // A vertical layout of fixed-height rows and at most one row that takes
    // what is left, with nothing between or around them.
    void placeColumn(const Node &n, const QRect &r)
    {
        const QString where = QStringLiteral("the layout of ") + n.name;
        if (n.layoutClass != u"QVBoxLayout" || n.layoutHasOtherItems) {
            fail(where + QStringLiteral(" is not a plain column of widgets"));
            return;
        }
        for (const char *gap : {"spacing", "leftMargin", "topMargin", "rightMargin", "bottomMargin"}) {
            // Left out, Designer's defaults apply, which depend on the style.
            if (n.layoutNumbers.value(QLatin1String(gap), -1) != 0) {
                fail(where + QStringLiteral(" has no %1 of 0").arg(QLatin1String(gap)));
                return;
            }
        }
        auto fixedHeight = [](const Node &item) -> std::optional<int> {
            if (item.minimumSize && item.maximumSize
                && item.minimumSize->height() == item.maximumSize->height())
                return item.minimumSize->height();
            return std::nullopt;
        };
        int fixedTotal = 0;
        int stretching = 0;
        for (const Node &item : n.layoutItems) {
            if (const auto h = fixedHeight(item))
                fixedTotal += *h;
            else
                ++stretching;
        }
        if (stretching > 1 || fixedTotal > r.height()) {
            fail(where + QStringLiteral(" does not say how its rows share the height"));
            return;
        }
        int y = r.top();
        for (const Node &item : n.layoutItems) {
            const int h = fixedHeight(item).value_or(r.height() - fixedTotal);
            const QRect at(r.left(), y, r.width(), h);
            add(item, at);
            place(item, at);
            y += h;
        }
    }

    QString error;
    QSize formSize;
    QList<Control> all;
    QHash<QString, int> index;
};

// The three windows of the program and the forms they are made from.
enum class Form { Main, Settings, Help };

inline QString formFile(Form form)
{
    switch (form) {
    case Form::Main:
        return QStringLiteral("src/drill/MainWindow.ui");
    case Form::Settings:
        return QStringLiteral("src/settings/SettingsDialog.ui");
    case Form::Help:
        break;
    }
    return QStringLiteral("src/help/HelpWindow.ui");
}

#ifdef TSIFROLOV_SOURCE_DIR
// The form as the source tree the test was built from holds it, read once.
inline const FormGeometry &formGeometry(Form form)
{
    static const FormGeometry forms[] = {
        FormGeometry(QStringLiteral(TSIFROLOV_SOURCE_DIR "/") + formFile(Form::Main)),
        FormGeometry(QStringLiteral(TSIFROLOV_SOURCE_DIR "/") + formFile(Form::Settings)),
        FormGeometry(QStringLiteral(TSIFROLOV_SOURCE_DIR "/") + formFile(Form::Help)),
    };
    return forms[int(form)];
}
#endif
