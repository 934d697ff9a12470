#pragma once

#include <QString>

namespace cadrix {

// Page addresses in texts that leave the machine or go into the log. A page's query and fragment
// may hold tokens, searches and session ids: the model never sees them, and the log shows no more
// than a page's domain unless a developer asks for the pages (environment variable
// "CADRIX_LOG_PAGES" set to 1).
class PageAddress {
public:
    // `address` cut at its first "?" or "#". The text itself is cut, whatever a URL parser makes of
    // it: browsers keep characters such as "|", "{" or spaces unescaped in queries, which a strict
    // parser refuses. The rest stays exactly as written.
    static QString withoutQuery(const QString& address);

    // `text` with every page address in it cut as withoutQuery cuts it. An address opens with a
    // scheme and "://" (or "about:", "data:", "javascript:", "mailto:"); its query runs to the end
    // of the line, to the next address, or to a list separator (", ", "; ", " (", or a space, one
    // sign such as "|", "/" or "→", and a space). What follows the cut stays as written.
    static QString withoutQueries(const QString& text);

    // The host of `address` ("www." dropped); for an address without a host, its scheme and ":".
    static QString domain(const QString& address);

    // `text` as a log line may show it: unchanged when the pages are asked for (see above);
    // otherwise every address is cut to its domain and every JSON "title" value becomes "…".
    static QString forLog(const QString& text);
    static QString forLog(const QString& text, bool showPages);
    // Whether the developer asked the log to show page titles and addresses.
    static bool logShowsPages();
};

} // namespace cadrix
