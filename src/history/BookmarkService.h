#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace cadrix {

// The bookmarked page URLs, read once from "bookmarks.json" in the support folder and never
// changed afterwards. Main thread only.
class BookmarkService : public QObject {
    Q_OBJECT
public:
    // The process-wide instance; the first call creates it and reads the file.
    static BookmarkService& shared();

    // Reads the file: one JSON array of URL texts. A missing, unreadable or malformed file (not an
    // array, or an element that is not a text) gives an empty set.
    explicit BookmarkService(QObject* parent = nullptr);

    const QSet<QString>& bookmarkedURLs() const { return m_bookmarkedURLs; }

private:
    QSet<QString> m_bookmarkedURLs;
};

} // namespace cadrix
