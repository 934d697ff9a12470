/*
 * Turns a symbol name into black SVG documents that are drawn in passes. The name is looked up in
 * a table built from SymbolTable.def. The icon is read from the compiled resources into an Element
 * tree. The tree is then written out again with currentColor turned black and a stroke width set
 * on the root. Depending on the entry's Look, shapes are filled, moved into a knockout pass or
 * joined by a badge dot.
 */
#include "ui/SymbolTable.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// The icons are compiled into this static library; their initialiser must be referenced to be linked.
static void initSymbolResources() { Q_INIT_RESOURCE(cadrix_symbols); }

namespace cadrix {

namespace {

// One parsed SVG element: its tag, its attributes as read and its child elements in order; text
// content is skipped by readNextStartElement and not kept.
struct Element {
    QString name;
    QXmlStreamAttributes attributes;
    QList<Element> children;
};

// Recurses into each child start element until the reader reaches this element's end. Any XML
// error in the subtree yields nullopt, so a half-read icon is not returned.
std::optional<Element> readElement(QXmlStreamReader& reader) {
    Element e{reader.name().toString(), reader.attributes(), {}};
    while (reader.readNextStartElement()) {
        auto child = readElement(reader);
        if (!child)
            return std::nullopt;
        e.children << *child;
    }
    if (reader.hasError())
        return std::nullopt;
    return e;
}

std::optional<Element> parseIcon(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QXmlStreamReader reader(&file);
    // The file's first element must be svg; a missing file or another root element gives nullopt.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("svg"))
        return std::nullopt;
    return readElement(reader);
}

// Paint attributes that follow the text colour are drawn in black; the caller tints the result.
QXmlStreamAttributes blackened(const QXmlStreamAttributes& attributes) {
    QXmlStreamAttributes out;
    for (const auto& a : attributes) {
        // Drops class attributes. Every other attribute keeps its qualified name, and a value of
        // exactly currentColor becomes black.
        if (a.name() == QLatin1String("class"))
            continue;
        out.append(a.qualifiedName().toString(),
                   a.value() == QLatin1String("currentColor") ? QStringLiteral("black") : a.value().toString());
    }
    return out;
}

// Replaces the first attribute with this qualified name, or appends one when none exists. The list
// is taken by value and returned changed.
QXmlStreamAttributes withAttribute(QXmlStreamAttributes attributes, const QString& name, const QString& value) {
    for (auto& a : attributes) {
        if (a.qualifiedName() == name) {
            a = QXmlStreamAttribute(name, value);
            return attributes;
        }
    }
    attributes.append(name, value);
    return attributes;
}

void writeElement(QXmlStreamWriter& w, const Element& e) {
    w.writeStartElement(e.name);
    w.writeAttributes(blackened(e.attributes));
    for (const auto& child : e.children)
        writeElement(w, child);
    w.writeEndElement();
}

Element filled(Element e) {
    e.attributes = withAttribute(e.attributes, QStringLiteral("fill"), QStringLiteral("black"));
    return e;
}

// Writes one svg element carrying the root's blackened attributes plus a black stroke of the given
// width, then only the children passed in. Shapes that set no stroke of their own inherit it from
// the root.
QByteArray document(const Element& root, const QList<Element>& children, qreal strokeWidth) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartElement(QStringLiteral("svg"));
    QXmlStreamAttributes attributes = blackened(root.attributes);
    attributes = withAttribute(attributes, QStringLiteral("stroke"), QStringLiteral("black"));
    attributes = withAttribute(attributes, QStringLiteral("stroke-width"), QString::number(strokeWidth));
    w.writeAttributes(attributes);
    for (const auto& child : children)
        writeElement(w, child);
    w.writeEndElement();
    return out;
}

// A black filled circle with no stroke at (19, 5). In the badged look, a radius-5.5 dot is knocked
// out and a radius-3.5 dot is drawn inside that hole, which leaves a clear ring around the badge.
Element dot(qreal radius) {
    QXmlStreamAttributes a;
    a.append(QStringLiteral("cx"), QStringLiteral("19"));
    a.append(QStringLiteral("cy"), QStringLiteral("5"));
    a.append(QStringLiteral("r"), QString::number(radius));
    a.append(QStringLiteral("fill"), QStringLiteral("black"));
    a.append(QStringLiteral("stroke"), QStringLiteral("none"));
    return {QStringLiteral("circle"), a, {}};
}

} // namespace

// Each SYMBOL(name, file, look) row of SymbolTable.def expands to one Entry, in file order, built
// on the first call.
const QList<SymbolTable::Entry>& SymbolTable::entries() {
    static const QList<Entry> table = {
#define SYMBOL(name, file, look) {QStringLiteral(name), QStringLiteral(file), Look::look},
#include "ui/SymbolTable.def"
#undef SYMBOL
    };
    return table;
}

// The hash is built from entries() on the first call. A name repeated in the table resolves to its
// last row, since insert replaces.
std::optional<SymbolTable::Entry> SymbolTable::entry(const QString& name) {
    static const QHash<QString, Entry> byName = [] {
        QHash<QString, Entry> h;
        for (const auto& e : entries())
            h.insert(e.name, e);
        return h;
    }();
    const auto it = byName.constFind(name);
    if (it == byName.cend())
        return std::nullopt;
    return *it;
}

QString SymbolTable::resourcePath(const Entry& entry) {
    // A function-local static registers the compiled resources exactly once, before the first path
    // is returned.
    static const bool initialised = (initSymbolResources(), true);
    Q_UNUSED(initialised);
    return QStringLiteral(":/symbols/") + entry.file + QStringLiteral(".svg");
}

// Stroke widths run from 0.75 for ultraLight to 3.25 for black. A value outside the enum falls
// back to regular's 2.
qreal SymbolTable::strokeWidth(FontWeight weight) {
    switch (weight) {
    case FontWeight::ultraLight: return 0.75;
    case FontWeight::thin: return 1.0;
    case FontWeight::light: return 1.5;
    case FontWeight::regular: return 2.0;
    case FontWeight::medium: return 2.25;
    case FontWeight::semibold: return 2.5;
    case FontWeight::bold: return 2.75;
    case FontWeight::heavy: return 3.0;
    case FontWeight::black: return 3.25;
    }
    return 2.0;
}

// The icon is re-read and re-parsed on every call. Its shapes are the root's direct children, and
// the first of them is the one the filledFirst looks fill.
QList<SymbolTable::Layer> SymbolTable::layers(const QString& name, qreal strokeWidth) {
    const auto e = entry(name);
    if (!e)
        return {};
    const auto icon = parseIcon(resourcePath(*e));
    if (!icon || icon->children.isEmpty())
        return {};
    const QList<Element>& shapes = icon->children;
    // For a one-shape icon this is empty, so the knockout pass of filledFirstKnockout draws
    // nothing.
    const QList<Element> rest = shapes.mid(1);

    switch (e->look) {
    case Look::outline: return {{document(*icon, shapes, strokeWidth)}};
    case Look::filled: {
        QList<Element> all;
        for (const auto& s : shapes)
            all << filled(s);
        return {{document(*icon, all, strokeWidth)}};
    }
    case Look::filledFirst: return {{document(*icon, QList<Element>{filled(shapes.first())} + rest, strokeWidth)}};
    // First the first shape filled, then the remaining shapes as outlines cut out of that fill, so
    // they show as clear lines through it.
    case Look::filledFirstKnockout:
        return {{document(*icon, {filled(shapes.first())}, strokeWidth)},
                {document(*icon, rest, strokeWidth), true}};
    case Look::badged:
        return {{document(*icon, shapes, strokeWidth)},
                {document(*icon, {dot(5.5)}, strokeWidth), true},
                {document(*icon, {dot(3.5)}, strokeWidth)}};
    }
    return {};
}

} // namespace cadrix
