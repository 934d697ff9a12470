#include "platform/PageAddress.h"

#include <QRegularExpression>
#include <QStringView>

namespace cadrix {

namespace {

const QString kShowPagesVariable = QStringLiteral("CADRIX_LOG_PAGES");

// Where an address opens: a scheme and "://", or a scheme whose addresses have no host part.
const QRegularExpression& addressStart() {
    static const QRegularExpression start(
        QStringLiteral("[A-Za-z][A-Za-z0-9+.\\-]*://|(?:about|data|javascript|mailto):(?=\\S)"),
        QRegularExpression::CaseInsensitiveOption);
    return start;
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

// The extent of the address whose scheme ends at `from`; `limit` is where the next address opens.
// Before its query an address ends at a line break or a list separator; a query (which may hold
// anything, spaces and separators included) runs to the line break or the next address. In JSON
// text (`json`), a quote or a backslash ends it too.
Span spanOf(QStringView text, qsizetype from, qsizetype limit, bool json) {
    qsizetype query = -1;
    for (qsizetype i = from; i < limit; ++i) {
        const QChar c = text[i];
        if (isLineBreak(c) || (json && (c == QLatin1Char('"') || c == QLatin1Char('\\'))))
            return {query >= 0 ? query : i, i};
        if (query >= 0)
            continue;
        if (c == QLatin1Char('?') || c == QLatin1Char('#'))
            query = i;
        else if (isSeparatorAt(text, i))
            return {i, i};
    }
    return {query >= 0 ? query : limit, limit};
}

// `text` with each address handed to `write` (which appends what stands for it) and its query and
// fragment dropped.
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
        const qsizetype begin = match.capturedStart();
        const qsizetype schemeEnd = match.capturedEnd();
        QRegularExpressionMatch next = start.match(text, schemeEnd);
        const qsizetype limit = next.hasMatch() ? next.capturedStart() : text.size();
        const Span span = spanOf(text, schemeEnd, limit, json);
        out.append(QStringView(text).mid(at, begin - at));
        write(out, QStringView(text).mid(begin, span.addressEnd - begin));
        at = span.end;
        // A dropped query stops before the separator that parts it from the next address.
        if (span.end == limit && span.addressEnd < limit)
            at = separatorBefore(text, span.addressEnd, limit);
        match = span.end == limit ? next : start.match(text, span.end);
    }
    out.append(QStringView(text).mid(at));
    return out;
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
    return rewriteAddresses(text, false, [](QString& out, QStringView address) { out.append(address); });
}

QString PageAddress::domain(const QString& address) {
    const qsizetype separator = address.indexOf(QLatin1String("://"));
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

bool PageAddress::logShowsPages() { return qEnvironmentVariable(kShowPagesVariable.toLatin1().constData()) == QLatin1String("1"); }

QString PageAddress::forLog(const QString& text) { return forLog(text, logShowsPages()); }

QString PageAddress::forLog(const QString& text, bool showPages) {
    if (showPages)
        return text;
    return rewriteAddresses(withoutTitles(text), true,
                            [](QString& out, QStringView address) { out.append(domain(address.toString())); });
}

} // namespace cadrix
