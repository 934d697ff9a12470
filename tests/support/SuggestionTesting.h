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
    // With `backendUp` false, the stand-in does not listen yet (its address refuses connections)
    // until bringBackendUp(); the service still points at it.
    explicit SuggestionStand(bool signIn = true, bool backendUp = true);
    // The stand-in starts listening at the address the service was given.
    void bringBackendUp();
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
    quint16 m_port = 0;
    std::unique_ptr<SupabaseService> m_service;
};

// A topic node with its pages.
TopicNode makeNode(const QString& id, const QString& topic, const QStringList& urls, const QStringList& related = {},
                   const QString& category = QStringLiteral("technology"));

} // namespace cadrix::test
