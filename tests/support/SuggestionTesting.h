#pragma once

#include "StandInBackend.h"
#include "StandInSuggestionModel.h"
#include "TestClock.h"
#include "TestSupportFolder.h"
#include "models/HistoryEntry.h"
#include "models/TopicNode.h"

#include <QTemporaryDir>
#include <memory>

namespace cadrix {
class SupabaseService;
}

namespace cadrix::test {

// What the to-do, insight and reminder tests share: a private support folder and user defaults,
// the stand-in backend with its suggestion model, and a backend service pointing at it (shared
// while this object lives) that is signed in unless asked otherwise.
class SuggestionStand {
public:
    explicit SuggestionStand(bool signIn = true);
    ~SuggestionStand();
    SuggestionStand(const SuggestionStand&) = delete;
    SuggestionStand& operator=(const SuggestionStand&) = delete;

    SupabaseService& service() { return *m_service; }
    // Marks the signed-in user a root administrator (their model is "devAIModel").
    void makeRootAdmin();

    TestSupportFolder folder;
    TestClock clock{QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC)};
    StandInBackend backend{clock};
    StandInSuggestionModel model{backend};

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SupabaseService> m_service;
};

// A topic node with its pages.
TopicNode makeNode(const QString& id, const QString& topic, const QStringList& urls, const QStringList& related = {},
                   const QString& category = QStringLiteral("technology"));

} // namespace cadrix::test
