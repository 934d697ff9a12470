#include "platform/PageAddress.h"

#include <QRegularExpression>
#include <QStringView>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <optional>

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
    "(?<![^\\s\"'(\\[{<,;:|«»‹›“”„‘’‚—–])"
    "(?<host>"
    "\\[[0-9A-Fa-f:.]+\\](?::\\d{1,5})?"
    "|\\d{1,3}(?:\\.\\d{1,3}){3}(?::\\d{1,5})?"
    "|(?:[\\p{L}\\p{N}](?:[\\p{L}\\p{N}-]*[\\p{L}\\p{N}])?\\.)+\\p{L}[\\p{L}\\p{N}-]*[\\p{L}\\p{N}](?::\\d{1,5})?"
    "|\\p{L}(?:[\\p{L}\\p{N}-]*[\\p{L}\\p{N}])?:\\d{1,5}"
    "|localhost"
    "|\\p{L}(?:[\\p{L}\\p{N}-]*[\\p{L}\\p{N}])?(?=/[^\\s?#\"',;]*\\?[\\p{L}\\p{N}_.\\-]+=)"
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
    if (text[i] == QLatin1Char('?'))
        return next == QLatin1Char('$'); // "?$filter=…"
    return next == QLatin1Char('!') || (next == QLatin1Char(':') && text.mid(i).startsWith(u"#:~:")); // "#!/…", "#:~:text=…"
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

// Where the user name and password of an address with a scheme ("alice:pw@") lie; an empty
// stretch when it has none.
struct UserInfo {
    qsizetype begin;
    qsizetype end;
};
UserInfo userInfoOf(QStringView address) {
    qsizetype separator = 0;
    while (separator < address.size() && (address[separator].isLetterOrNumber() || QStringView(u"+.-").contains(address[separator])) &&
           address[separator].unicode() < 0x80)
        ++separator;
    if (separator == 0 || !address.mid(separator).startsWith(u"://"))
        return {0, 0};
    const qsizetype begin = separator + 3;
    qsizetype hostEnd = begin;
    while (hostEnd < address.size() && !QStringView(u"/\\?#\"").contains(address[hostEnd]) && !address[hostEnd].isSpace())
        ++hostEnd;
    const qsizetype at = address.mid(begin, hostEnd - begin).lastIndexOf(QLatin1Char('@'));
    return at < 0 ? UserInfo{0, 0} : UserInfo{begin, begin + at + 1};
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

// A text read as UTF-8 bytes with its percent-escapes decoded, so that "a%20b" and "a b" read alike.
class DecodedBytes {
public:
    DecodedBytes(QStringView text, qsizetype at) : m_text(text), m_at(at) {}

    // The next byte, or -1 at the end of the text.
    int next() {
        if (m_taken < m_buffer.size())
            return uchar(m_buffer[m_taken++]);
        if (m_at >= m_text.size())
            return -1;
        const QChar c = m_text[m_at];
        if (c == QLatin1Char('%') && m_at + 2 < m_text.size() && isHex(m_text[m_at + 1]) && isHex(m_text[m_at + 2])) {
            const int value = m_text.mid(m_at + 1, 2).toInt(nullptr, 16);
            m_at += 3;
            return value;
        }
        if (c.unicode() < 0x80) {
            ++m_at;
            return c.unicode();
        }
        const qsizetype n = c.isHighSurrogate() && m_at + 1 < m_text.size() && m_text[m_at + 1].isLowSurrogate() ? 2 : 1;
        m_buffer = m_text.mid(m_at, n).toUtf8();
        m_taken = 1;
        m_at += n;
        return uchar(m_buffer[0]);
    }
    // Where the next character starts, when the bytes of the last one were all read; else -1.
    qsizetype position() const { return m_taken < m_buffer.size() ? -1 : m_at; }

private:
    static bool isHex(QChar c) { return c.unicode() < 0x80 && std::isxdigit(c.unicode()); }

    QStringView m_text;
    qsizetype m_at;
    QByteArray m_buffer;
    qsizetype m_taken = 0;
};

// Where `piece` ends when `text` holds it at `at`, however either writes its escapes; else -1.
qsizetype matchedEnd(QStringView text, qsizetype at, QStringView piece) {
    DecodedBytes read(text, at);
    DecodedBytes wanted(piece, 0);
    for (int byte = wanted.next(); byte >= 0; byte = wanted.next())
        if (read.next() != byte)
            return -1;
    return read.position();
}

// The forms in which a title may repeat `address` up to its query: without scheme and user name,
// with and without "www.", and with and without a last "/"; each also as written with its
// percent-escapes decoded.
QStringList ownAddressForms(const QString& address) {
    const QString whole = PageAddress::withoutQuery(address);
    QString base = whole;
    if (const qsizetype separator = base.indexOf(QLatin1String("://")); separator >= 0)
        base.remove(0, separator + 3);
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
    forms.append(whole); // the title is the whole address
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
    qsizetype end = 0;
    while (end < address.size() && address[end] != QLatin1Char('?') && address[end] != QLatin1Char('#'))
        ++end;
    const UserInfo user = userInfoOf(QStringView(address).left(end));
    return address.left(user.begin) + address.mid(user.end, end - user.end);
}

QString PageAddress::withoutQueries(const QString& text) {
    return rewriteAddresses(text, false, [](QString& out, QStringView address, bool schemeless) {
        const UserInfo user = schemeless ? UserInfo{0, 0} : userInfoOf(address);
        out.append(address.left(user.begin)).append(address.mid(user.end));
    });
}

QString PageAddress::titleWithoutQuery(const QString& title, const QString& address) {
    const auto opensQuery = [](QChar c) { return c == QLatin1Char('?') || c == QLatin1Char('#'); };
    const QStringView page(address);
    const qsizetype queryAt = std::find_if(page.cbegin(), page.cend(), opensQuery) - page.cbegin();
    const UserInfo user = userInfoOf(page.left(queryAt));
    const QStringView userText = page.mid(user.begin, user.end - user.begin);
    // The user name and password may stand escaped ("alice%3Apw%40").
    if (std::none_of(title.cbegin(), title.cend(), opensQuery) &&
        (userText.isEmpty() || !(title.contains(QLatin1Char('@')) || title.contains(QLatin1Char('%')))))
        return title;
    // The query and fragment together, the query alone and the fragment alone.
    const QStringView rest = page.mid(queryAt);
    const qsizetype fragmentAt = rest.indexOf(QLatin1Char('#'));
    const QStringView pieces[] = {rest, fragmentAt > 0 ? rest.left(fragmentAt) : QStringView(),
                                  fragmentAt > 0 ? rest.mid(fragmentAt) : QStringView()};
    // Whether the kept text ends with the page's address up to its query (looked for only when the
    // title holds the page's host).
    qsizetype hostAt = user.end;
    if (const qsizetype separator = page.left(queryAt).indexOf(u"://"); hostAt == 0 && separator >= 0)
        hostAt = separator + 3;
    QStringView host = page.mid(hostAt, queryAt - hostAt);
    host = host.left(host.indexOf(QLatin1Char('/'))); // the whole view when there is no path
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        host = host.mid(4);
    std::optional<QStringList> forms;
    const auto repeatsAddress = [&](QStringView kept) {
        if (host.isEmpty() || !title.contains(host, Qt::CaseInsensitive))
            return false;
        if (!forms)
            forms = ownAddressForms(address);
        return std::any_of(forms->cbegin(), forms->cend(), [kept](const QString& form) {
            if (!kept.endsWith(form, Qt::CaseInsensitive))
                return false;
            // The form starts the address: not inside a word, a host or a path ("intranet/a" does
            // not repeat "a"), but after a scheme's "://".
            const QStringView before = kept.chopped(form.size());
            return before.isEmpty() || before.endsWith(u"://") ||
                   !(before.back().isLetterOrNumber() || QStringView(u"._-~%/#?=&+").contains(before.back()));
        });
    };

    // The kept text is made only once something is cut: `out` holds what is kept before `from`.
    QString out;
    qsizetype from = 0;
    bool changed = false;
    const auto keptBefore = [&](qsizetype i) -> QStringView {
        if (!changed)
            return QStringView(title).left(i);
        out.append(QStringView(title).mid(from, i - from));
        from = i;
        return out;
    };
    const auto cut = [&](qsizetype i, qsizetype end) {
        keptBefore(i);
        if (!changed)
            out = title.left(i);
        changed = true;
        from = end;
    };
    for (qsizetype i = 0; i < title.size();) {
        if (!userText.isEmpty()) {
            if (const qsizetype end = matchedEnd(title, i, userText); end >= 0) {
                cut(i, end);
                i = end;
                continue;
            }
        }
        if (opensQuery(title[i])) {
            // The page's own query or fragment, where the title's does not run on past it.
            qsizetype end = -1;
            bool anywhere = false;
            for (const QStringView piece : pieces) {
                if (piece.isEmpty() || (end = matchedEnd(title, i, piece)) < 0)
                    continue;
                if (end == title.size() || !(title[end].isLetterOrNumber() || QStringView(u"%&=_-~+/").contains(title[end]))) {
                    anywhere = piece.size() >= 3 && (piece.front() == QLatin1Char('?') || piece.contains(QLatin1Char('=')));
                    break;
                }
                end = -1;
            }
            // The page's own query, or a fragment that holds values ("#access_token=…"), goes wherever
            // it stands; a lone sign and one character ("C#1") or a plain fragment ("#general") are
            // ordinary text elsewhere. After the page's address whatever query follows goes, and when
            // written otherwise than the page has it, the rest of the title with it ("localhost? Yes"
            // asks a question).
            const bool afterAddress = !anywhere && repeatsAddress(keptBefore(i));
            if (end >= 0 && (anywhere || afterAddress)) {
                cut(i, end);
                i = end;
                continue;
            }
            if (afterAddress && i + 1 < title.size() && !title[i + 1].isSpace()) {
                cut(i, title.size());
                break;
            }
        }
        ++i;
    }
    if (!changed)
        return title;
    out.append(QStringView(title).mid(from));
    return out;
}

QString PageAddress::titleWithoutQuery(const QString& title, const QStringList& addresses) {
    const auto mayHold = [](QChar c) {
        return c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('@') || c == QLatin1Char('%');
    };
    if (std::none_of(title.cbegin(), title.cend(), mayHold))
        return title;
    // Every page of a topic: a title may hold the address of another page of its topic.
    QString cut = title;
    for (const QString& address : addresses)
        cut = titleWithoutQuery(cut, address);
    return cut;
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
