#pragma once

#include "models/BrowsingCategory.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace cadrix {

// The category of web domains, read once from "domain_categories.json" in the support folder and
// never changed afterwards. Main thread only.
class CategoryService : public QObject {
    Q_OBJECT
public:
    // The process-wide instance; the first call creates it and reads the file.
    static CategoryService& shared();

    // Reads the file: one JSON object of domain texts to category raw values. A missing, unreadable
    // or malformed file (any value that is not a text) gives an empty map; a pair whose value is
    // not a raw value is dropped.
    explicit CategoryService(QObject* parent = nullptr);

    // Domains exactly as the file writes them.
    const QHash<QString, BrowsingCategory>& categoryMap() const { return m_categoryMap; }

private:
    QHash<QString, BrowsingCategory> m_categoryMap;
};

} // namespace cadrix
