#pragma once

#include <QString>
#include <QStringList>

namespace cadrix {

// Page addresses in texts that leave the machine or go into the log. A page's query and fragment
// may hold tokens, searches and session ids: the model never sees them, and the log shows no more
// than a page's domain unless a developer asks for the pages (environment variable
// "CADRIX_LOG_PAGES" set to 1).
class PageAddress {
public:
    // `address` cut at its first "?" or "#", and without the user name and password of an address
    // with a scheme ("https://alice:pw@host/p" gives "https://host/p"). The text itself is cut,
    // whatever a URL parser makes of it: browsers keep characters such as "|", "{" or spaces
    // unescaped in queries, which a strict parser refuses. The rest stays exactly as written.
    static QString withoutQuery(const QString& address);

    // `text` with every page address in it cut as withoutQuery cuts it. An address opens with a
    // scheme and "://" (or "about:", "data:", "javascript:", "mailto:"), or it is a word shaped as
    // an address without its scheme: a host, then "/", "?" or "#" (see below). Before its query a
    // schemed address ends at a line break or a list separator (", ", "; ", " (", or a space, one
    // sign such as "|", "/" or "→", and a space), an address without scheme at a space; the query
    // and fragment run to the end of the line or to the next address with a scheme. What follows
    // the cut stays as written.
    //
    // Browsers name a page that has no title by its address without the scheme
    // ("files.example/report.pdf?sig=…", "127.0.0.1:18080/notes/3#section-4"), so a word counts
    // as an address when it opens (at the start of the text, after a space, a quote or a bracket of
    // any kind, "," ";" ":" "|" or a dash "—" "–") with a host:
    //   - names joined by dots whose last part starts with a letter and has two characters or more
    //     ("m.video.test", "files.example", "Node.js"), with or without a port;
    //   - four numbers joined by dots ("127.0.0.1"), a bracketed IPv6 address ("[::1]"), with or
    //     without a port;
    //   - a single name that starts with a letter, with a port ("localhost:8080"), or "localhost";
    //   - a single name that starts with a letter, followed by a path and a query that opens with a
    //     key and "=" ("intranet/wiki?sid=…");
    // and the host is followed by "/", "?" or "#". Only a "?" or "#" that is followed by a letter,
    // a digit or one of "=&%_-/~" ("$" after "?", "!" and ":~:" after "#") opens a query or
    // fragment: "Node.js?", "ASP.NET#", "What is 2+2? #math", "C# / .NET guide", "v1.2?",
    // "TCP/IP?" and "e.g./i.e." stay as they are.
    static QString withoutQueries(const QString& text);

    // `title` without what it repeats of its own page's address beyond the host and path. Wherever
    // the title holds the page's address up to its query (with or without the scheme, "www." or
    // the "/" of the site's root, as browsers name a page that has none, and in any punctuation:
    // "Shared:files.example/s.pdf?sig=…"), the query and fragment that follow go as the page's
    // address has them, or, written otherwise, with the rest of the title. Elsewhere the page's
    // query, and a fragment that holds a "=", go wherever the title holds them whole. The page's
    // user name and password go wherever they stand. Escapes count as the characters they stand
    // for ("a%20b" and "a b" are the same text). Any other title stays.
    static QString titleWithoutQuery(const QString& title, const QString& address);
    // The same against every address of `addresses` (the pages of a topic).
    static QString titleWithoutQuery(const QString& title, const QStringList& addresses);
    // Each of `titles` cut against every address of `addresses`.
    static QStringList titlesWithoutQuery(const QStringList& titles, const QStringList& addresses);

    // The host of `address` ("www." dropped); for an address without a host, its scheme and ":".
    // An address written without its scheme ("files.example/report.pdf?…") gives its host.
    static QString domain(const QString& address);

    // `text` as a log line may show it: unchanged when the pages are asked for (see above);
    // otherwise every address is cut to its domain and every JSON "title" value becomes "…".
    static QString forLog(const QString& text);
    static QString forLog(const QString& text, bool showPages);
    // Whether the developer asked the log to show page titles and addresses.
    static bool logShowsPages();
};

} // namespace cadrix
