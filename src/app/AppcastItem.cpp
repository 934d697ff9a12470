/*
 * Parses an appcast feed into AppcastItem values and orders version texts. parseFeed walks the XML
 * with a stream reader: each non-sparkle "item" start tag opens an item, the enclosure's
 * attributes and sparkle version elements fill it, and its end tag keeps it only when it has a
 * version and a web address. compareVersions splits both texts into digit and non-digit runs,
 * compares the shared parts pair by pair, then judges what is left of the longer one. Numbers are
 * compared as digit strings, so any length works.
 */
#include "app/AppcastItem.h"

#include <QXmlStreamReader>

namespace cadrix {

namespace {
const QString sparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

bool isWebURL(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// Digit runs and other runs of a version text; separators dropped.
QStringList versionParts(const QString& text) {
    QStringList parts;
    QString current;
    // -1 before a run starts, 1 inside a digit run, 0 inside any other; a switch between 1 and 0
    // ends the run, so "1.0b12" gives "1", "0", "b", "12".
    int currentIsDigit = -1;
    for (const QChar c : text.trimmed()) {
        if (c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('+') || c.isSpace()) {
            if (!current.isEmpty())
                parts << current;
            current.clear();
            currentIsDigit = -1;
            continue;
        }
        const int digit = c.isDigit() ? 1 : 0;
        if (currentIsDigit != -1 && digit != currentIsDigit) {
            parts << current;
            current.clear();
        }
        current += c;
        currentIsDigit = digit;
    }
    if (!current.isEmpty())
        parts << current;
    return parts;
}

bool isNumber(const QString& part) { return !part.isEmpty() && part.front().isDigit(); }

// Numbers of any length compared without overflow: leading zeros dropped, then length, then text.
int compareNumbers(QString a, QString b) {
    // At least one character stays, so "000" becomes "0" rather than empty. Example: "007" against
    // "12" becomes "7" against "12", length 1 < 2, so -1.
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a.remove(0, 1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b.remove(0, 1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return QString::compare(a, b);
}

// True for "0" or "00"; false for any text part.
bool isZero(const QString& part) { return isNumber(part) && compareNumbers(part, QStringLiteral("0")) == 0; }
} // namespace

int compareVersions(const QString& a, const QString& b) {
    const QStringList left = versionParts(a);
    const QStringList right = versionParts(b);
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const bool leftNumber = isNumber(left[i]);
        const bool rightNumber = isNumber(right[i]);
        int order = 0;
        if (leftNumber && rightNumber)
            order = compareNumbers(left[i], right[i]);
        else if (leftNumber != rightNumber)
            order = leftNumber ? 1 : -1; // "1.1" is newer than "1.b"
        else
            order = QString::compare(left[i], right[i], Qt::CaseInsensitive);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    // One version goes on: zeros change nothing, a number makes it newer, text makes it older.
    const QStringList& longer = left.size() > right.size() ? left : right;
    const int sign = left.size() > right.size() ? 1 : -1;
    for (qsizetype i = common; i < longer.size(); ++i) {
        if (isZero(longer[i]))
            continue;
        return isNumber(longer[i]) ? sign : -sign;
    }
    return 0;
}

std::optional<QList<AppcastItem>> AppcastItem::parseFeed(const QByteArray& xml, QString* error) {
    QXmlStreamReader reader(xml);
    QList<AppcastItem> items;
    std::optional<AppcastItem> item;
    bool sawChannel = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            const bool sparkle = reader.namespaceUri() == sparkleNamespace;
            if (name == QLatin1String("channel") && !sparkle) {
                sawChannel = true;
            } else if (name == QLatin1String("item") && !sparkle) {
                // A new item start tag replaces any item still open, which is then dropped.
                item = AppcastItem();
            } else if (item && name == QLatin1String("enclosure") && !sparkle) {
                const QXmlStreamAttributes attributes = reader.attributes();
                item->url = QUrl(attributes.value(QLatin1String("url")).toString().trimmed(), QUrl::StrictMode);
                bool ok = false;
                const qint64 length = attributes.value(QLatin1String("length")).toLongLong(&ok);
                // A missing, unparsable, zero or negative length becomes 0.
                item->length = ok && length > 0 ? length : 0;
                item->edSignature = attributes.value(sparkleNamespace, QLatin1String("edSignature")).toString().trimmed().toLatin1();
                const QString version = attributes.value(sparkleNamespace, QLatin1String("version")).toString().trimmed();
                // The attribute fills only an empty field, while the element at 432 always
                // overwrites, so a non-empty version element wins in either order.
                if (!version.isEmpty() && item->version.isEmpty())
                    item->version = version;
                const QString shortVersion = attributes.value(sparkleNamespace, QLatin1String("shortVersionString")).toString().trimmed();
                if (!shortVersion.isEmpty() && item->shortVersionString.isEmpty())
                    item->shortVersionString = shortVersion;
            } else if (item && sparkle && name == QLatin1String("version")) {
                // readElementText consumes up to the element's end tag, so the loop does not see
                // that end tag.
                item->version = reader.readElementText().trimmed();
            } else if (item && sparkle && name == QLatin1String("shortVersionString")) {
                item->shortVersionString = reader.readElementText().trimmed();
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && item) {
            // Items without a version or web enclosure are dropped silently, not reported.
            if (!item->version.isEmpty() && isWebURL(item->url))
                items << *item;
            item.reset();
        }
    }
    // A channel with no usable items still yields an empty list; only a reader error or no channel
    // gives nullopt.
    if (reader.hasError() || !sawChannel) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : QStringLiteral("no channel");
        return std::nullopt;
    }
    return items;
}

} // namespace cadrix
