#include "platform/PageAddress.h"

#include <QRegularExpression>
#include <QStringView>
#include <QUrl>

#include <algorithm>

namespace cadrix {

namespace {

const QString kShowPagesVariable = QStringLiteral("CADRIX_LOG_PAGES");

// Where an address with a scheme opens: a scheme and "://", or a scheme whose addresses have no host
// part.
const QString kSchemePattern =
    QStringLiteral("[A-Za-z][A-Za-z0-9+.\\-]*://|(?:about|data|javascript|mailto):(?=\\S)");

// The host of an address written without its scheme, at the start of a word and followed by "/",
// "?" or "#" (see withoutQueries in the header for the shapes).
const QString kHostPattern = QStringLiteral(
    "(?<![^\\s\"'(\\[{<,;|])"
    "(?<host>"
    "\\[[0-9A-Fa-f:.]+\\](?::\\d{1,5})?"
    "|\\d{1,3}(?:\\.\\d{1,3}){3}(?::\\d{1,5})?"
    "|(?:[\\p{L}\\p{N}](?:[\\p{L}\\p{N}-]*[\\p{L}\\p{N}])?\\.)+\\p{L}[\\p{L}\\p{N}-]*[\\p{L}\\p{N}](?::\\d{1,5})?"
    "|\\p{L}(?:[\\p{L}\\p{N}-]*[\\p{L}\\p{N}])?:\\d{1,5}"
    "|localhost"
    ")(?=[/?#])");

// Where any address opens: with its scheme, or as a host (captured as "host").
const QRegularExpression& addressStart() {
    static const QRegularExpression start(kSchemePattern + QLatin1Char('|') + kHostPattern,
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return start;
}

// Where an address with a scheme opens: inside a query, only such an address ends it (a query may
// hold spaces, and the words after one are still the query's).
const QRegularExpression& schemeStart() {
    static const QRegularExpression start(kSchemePattern, QRegularExpression::CaseInsensitiveOption);
    return start;
}

// Whether a "?" or "#" at `i` opens a query or fragment of an address written without its scheme:
// one is followed by a letter, a digit or a sign that queries and fragments open with.
bool opensQueryAt(QStringView text, qsizetype i) {
    if (i + 1 >= text.size())
        return false;
    const QChar next = text[i + 1];
    if (next.isLetterOrNumber() || QStringView(u"=&%_-/~").contains(next))
        return true;
    return text[i] == QLatin1Char('#') && next == QLatin1Char('!');
}

bool isLineBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

// Whether a list separator of the texts we write starts at `i`: ", ", "; ", " (", or a space, one
// sign and a space (" | ", " / ", " → ", " — ").
bool isSeparatorAt(QStringView text, qsizetype i) {
    if (i + 1 >= text.size())
        return false;
    const QChar c = text[i];
    const QChar next = text[i + 1];
    if ((c == QLatin1Char(',') || c == QLatin1Char(';')) && next == QLatin1Char(' '))
        return true;
    if (c != QLatin1Char(' '))
        return false;
    if (next == QLatin1Char('('))
        return true;
    static const QString signs = QStringLiteral("|/→—–-·•");
    return i + 2 < text.size() && text[i + 2] == QLatin1Char(' ') && signs.contains(next);
}

// Where the white space and the list separator just before `end` begin (never before `from`).
qsizetype separatorBefore(QStringView text, qsizetype from, qsizetype end) {
    qsizetype at = end;
    while (at > from && text[at - 1].isSpace())
        --at;
    if (at > from && (text[at - 1] == QLatin1Char(',') || text[at - 1] == QLatin1Char(';')))
        return at - 1;
    if (at - 1 > from && text[at - 2] == QLatin1Char(' ') && isSeparatorAt(text, at - 2))
        return at - 2;
    return at;
}

struct Span {
    qsizetype addressEnd; // where the kept part ends (the "?" or "#", or `end`)
    qsizetype end;        // where the text after the address resumes
};

// The extent of the address whose scheme ends at `from`; `limit` is where the next address with a
// scheme opens. Before its query an address ends at a line break or a list separator, an address
// without scheme (`schemeless`) at any white space; a query (which may hold anything, spaces and
// separators included) runs to the line break or to `limit`. In JSON text (`json`), a quote or a
// backslash ends it too.
Span spanOf(QStringView text, qsizetype from, qsizetype limit, bool json, bool schemeless) {
    qsizetype query = -1;
    for (qsizetype i = from; i < limit; ++i) {
        const QChar c = text[i];
        if (isLineBreak(c) || (json && (c == QLatin1Char('"') || c == QLatin1Char('\\'))))
            return {query >= 0 ? query : i, i};
        if (query >= 0)
            continue;
        if (c == QLatin1Char('?') || c == QLatin1Char('#')) {
            if (!schemeless || opensQueryAt(text, i))
                query = i;
            else
                return {i, i};
        } else if (schemeless ? c.isSpace() : isSeparatorAt(text, i)) {
            return {i, i};
        }
    }
    return {query >= 0 ? query : limit, limit};
}

// `text` with each address handed to `write` (which appends what stands for it, told whether the
// address was written without its scheme) and its query and fragment dropped.
template <typename Write>
QString rewriteAddresses(const QString& text, bool json, Write write) {
    const QRegularExpression& start = addressStart();
    QRegularExpressionMatch match = start.match(text);
    if (!match.hasMatch())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    while (match.hasMatch()) {
        const bool schemeless = match.capturedStart(QStringLiteral("host")) >= 0;
        const qsizetype begin = match.capturedStart();
        const qsizetype schemeEnd = match.capturedEnd();
        const QRegularExpressionMatch next = schemeStart().match(text, schemeEnd);
        const qsizetype limit = next.hasMatch() ? next.capturedStart() : text.size();
        const Span span = spanOf(text, schemeEnd, limit, json, schemeless);
        if (schemeless && span.end == schemeEnd) {
            // A word such as "Node.js?" or "ASP.NET#": a host and nothing of an address after it.
            match = start.match(text, span.end);
            continue;
        }
        out.append(QStringView(text).mid(at, begin - at));
        write(out, QStringView(text).mid(begin, span.addressEnd - begin), schemeless);
        at = span.end;
        // A dropped query stops before the separator that parts it from the next address.
        if (span.end == limit && span.addressEnd < limit)
            at = separatorBefore(text, span.addressEnd, limit);
        match = start.match(text, span.end);
    }
    out.append(QStringView(text).mid(at));
    return out;
}

// The host of an address written without its scheme, lower-cased, without "www." and port.
QString schemelessHost(QStringView address) {
    qsizetype end = 0;
    while (end < address.size() && !QStringView(u"/?#").contains(address[end]))
        ++end;
    QString host = address.left(end).toString().toLower();
    if (!host.startsWith(QLatin1Char('[')))
        host = host.section(QLatin1Char(':'), 0, 0);
    else if (const qsizetype close = host.indexOf(QLatin1Char(']')); close >= 0)
        host.truncate(close + 1);
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

// The forms in which a title may repeat `address` up to its query: without scheme and user name,
// with and without "www.", and with and without a last "/"; each also as written with its
// percent-escapes decoded. `rest` gets what follows in the address (its query and fragment).
QStringList ownAddressForms(const QString& address, QString& rest) {
    QString form = address;
    if (const qsizetype separator = form.indexOf(QLatin1String("://")); separator >= 0) {
        form.remove(0, separator + 3);
        qsizetype hostEnd = 0;
        while (hostEnd < form.size() && !QStringView(u"/?#").contains(form[hostEnd]))
            ++hostEnd;
        if (const qsizetype at = form.left(hostEnd).lastIndexOf(QLatin1Char('@')); at >= 0)
            form.remove(0, at + 1);
    }
    const QString base = PageAddress::withoutQuery(form);
    rest = form.mid(base.size());
    QStringList forms{base};
    if (base.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        forms.append(base.mid(4));
    for (qsizetype i = 0, n = forms.size(); i < n; ++i)
        if (forms[i].endsWith(QLatin1Char('/')))
            forms.append(forms[i].chopped(1));
    for (qsizetype i = 0, n = forms.size(); i < n; ++i) {
        const QString decoded = QUrl::fromPercentEncoding(forms[i].toUtf8());
        if (decoded != forms[i])
            forms.append(decoded);
    }
    forms.append(PageAddress::withoutQuery(address)); // the title is the whole address
    forms.removeAll(QString());
    return forms;
}

// `text` with the value of every "title" key (also inside a JSON text quoted in JSON) replaced by "…".
QString withoutTitles(const QString& text) {
    static const QRegularExpression key(QStringLiteral("(\\\\?)\"title\\1\"\\s*:\\s*\\1\""));
    QString out;
    qsizetype at = 0;
    for (auto it = key.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < at)
            continue; // inside a value already dropped
        const bool quoted = !m.captured(1).isEmpty();
        qsizetype i = m.capturedEnd();
        while (i < text.size()) {
            if (!quoted && text[i] == QLatin1Char('"'))
                break;
            if (quoted && text[i] == QLatin1Char('\\') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                break;
            i += text[i] == QLatin1Char('\\') && !quoted ? 2 : 1;
        }
        out.append(QStringView(text).mid(at, m.capturedEnd() - at)).append(QStringLiteral("…"));
        at = std::min(i, text.size());
    }
    if (at == 0)
        return text;
    out.append(QStringView(text).mid(at));
    return out;
}

} // namespace

QString PageAddress::withoutQuery(const QString& address) {
    for (qsizetype i = 0; i < address.size(); ++i)
        if (address[i] == QLatin1Char('?') || address[i] == QLatin1Char('#'))
            return address.left(i);
    return address;
}

QString PageAddress::withoutQueries(const QString& text) {
    return rewriteAddresses(text, false, [](QString& out, QStringView address, bool) { out.append(address); });
}

QString PageAddress::titleWithoutQuery(const QString& title, const QString& address) {
    const auto opensQuery = [](QChar c) { return c == QLatin1Char('?') || c == QLatin1Char('#'); };
    if (std::none_of(title.cbegin(), title.cend(), opensQuery))
        return title;
    QString rest;
    for (const QString& form : ownAddressForms(address, rest)) {
        if (form.size() >= title.size() || !opensQuery(title[form.size()]) || !title.startsWith(form, Qt::CaseInsensitive))
            continue;
        // The query as the page has it, or as written with its escapes decoded; else the rest.
        qsizetype end = title.size();
        const QStringView after = QStringView(title).mid(form.size());
        const QString decodedRest = QUrl::fromPercentEncoding(rest.toUtf8());
        if (!rest.isEmpty() && after.startsWith(rest))
            end = form.size() + rest.size();
        else if (!decodedRest.isEmpty() && after.startsWith(decodedRest))
            end = form.size() + decodedRest.size();
        return title.left(form.size()) + title.mid(end);
    }
    return title;
}

QString PageAddress::titleWithoutQuery(const QString& title, const QStringList& addresses) {
    qsizetype query = 0;
    while (query < title.size() && title[query] != QLatin1Char('?') && title[query] != QLatin1Char('#'))
        ++query;
    if (query == title.size())
        return title;
    // Only an address that holds the title's host can be the title's page (a topic may have
    // thousands of pages, and most titles with a "?" are questions).
    qsizetype hostEnd = 0;
    while (hostEnd < query && !QStringView(u"/:").contains(title[hostEnd]))
        ++hostEnd;
    QStringView host = QStringView(title).left(hostEnd);
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        host = host.mid(4);
    for (const QString& address : addresses) {
        if (!address.contains(host, Qt::CaseInsensitive))
            continue;
        const QString cut = titleWithoutQuery(title, address);
        if (cut != title)
            return cut;
    }
    return title;
}

QString PageAddress::domain(const QString& address) {
    const qsizetype separator = address.indexOf(QLatin1String("://"));
    if (separator < 0) {
        const QRegularExpressionMatch host = addressStart().match(address, 0, QRegularExpression::NormalMatch,
                                                                  QRegularExpression::AnchorAtOffsetMatchOption);
        if (host.capturedStart(QStringLiteral("host")) == 0)
            return schemelessHost(address);
    }
    if (separator < 0)
        return address.section(QLatin1Char(':'), 0, 0).toLower() + QLatin1Char(':');
    qsizetype end = separator + 3;
    while (end < address.size() && !QStringLiteral("/?#\\\" \t\r\n").contains(address[end]))
        ++end;
    QString host = address.mid(separator + 3, end - separator - 3);
    host = host.mid(host.lastIndexOf(QLatin1Char('@')) + 1); // never the user name or password
    if (!host.startsWith(QLatin1Char('[')))
        host = host.section(QLatin1Char(':'), 0, 0);
    host = host.toLower();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host.isEmpty() ? address.left(separator).toLower() + QLatin1Char(':') : host;
}

QStringList PageAddress::titlesWithoutQuery(const QStringList& titles, const QStringList& addresses) {
    QStringList cut;
    cut.reserve(titles.size());
    for (const QString& title : titles)
        cut.append(titleWithoutQuery(title, addresses));
    return cut;
}

bool PageAddress::logShowsPages() { return qEnvironmentVariable(kShowPagesVariable.toLatin1().constData()) == QLatin1String("1"); }

QString PageAddress::forLog(const QString& text) { return forLog(text, logShowsPages()); }

QString PageAddress::forLog(const QString& text, bool showPages) {
    if (showPages)
        return text;
    return rewriteAddresses(withoutTitles(text), true,
                            [](QString& out, QStringView address, bool schemeless) {
                                out.append(schemeless ? schemelessHost(address) : domain(address.toString()));
                            });
}

} // namespace cadrix
