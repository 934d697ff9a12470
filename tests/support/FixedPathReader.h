#pragma once

#include "history/BrowserHistoryReader.h"

namespace cadrix::test {

// A reader that reads like `inner` but takes its database from a fixed path (which need not exist).
class FixedPathReader final : public BrowserHistoryReader {
public:
    FixedPathReader(std::unique_ptr<BrowserHistoryReader> inner, QString path)
        : m_inner(std::move(inner)), m_path(std::move(path)) {}

    BrowserKind browser() const override { return m_inner->browser(); }
    std::optional<QString> historyFileURL(const QString&) const override { return m_path; }
    QStringList searchedLocations(const QString&) const override { return {m_path}; }
    QByteArray windowCutoff(const QDateTime& now) const override { return m_inner->windowCutoff(now); }
    HistoryReadResult readEntriesAfter(sqlite3* db, const QByteArray& cutoff) const override {
        return m_inner->readEntriesAfter(db, cutoff);
    }
    VisitTables visitTables() const override { return m_inner->visitTables(); }

private:
    std::unique_ptr<BrowserHistoryReader> m_inner;
    QString m_path;
};

} // namespace cadrix::test
