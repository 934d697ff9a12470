#pragma once

#include "StandInBackend.h"
#include "StandInTopicModel.h"
#include "TestClock.h"
#include "graph/AITopicService.h"
#include "models/HistoryEntry.h"

#include <QTemporaryDir>
#include <memory>

namespace cadrix {
class SupabaseService;
}

namespace cadrix::test {

// A history entry for `url` visited at `visit`; the domain is the host without "www." unless given.
HistoryEntry makeEntry(const QString& url, const QString& title, const QDateTime& visit, qint64 visits = 1,
                       double seconds = 60.0, const QString& domain = {});
// A moment of the fixed test week: day 0 is 2026-01-12, 09:00 local time, plus `minutes`.
QDateTime testVisit(int day, int minutes = 0);

// The stand-in backend with the topic model, and a backend service pointing at it that model
// requests use while this object lives, signed in.
class TopicGraphBackend {
public:
    TopicGraphBackend();
    ~TopicGraphBackend();
    TopicGraphBackend(const TopicGraphBackend&) = delete;
    TopicGraphBackend& operator=(const TopicGraphBackend&) = delete;

    TestClock clock;
    StandInBackend backend{clock};
    StandInTopicModel model{backend};

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SupabaseService> m_service;
};

// The events of one stream, read in the background as they come.
struct CollectedEvents {
    QList<TopicStreamEvent> events;
    bool done = false;
    // One text per event: "edges", or "nodes:" and the nodes as "topic" or "topic(related,...)"
    // joined with "|".
    QStringList describe() const;
};
std::shared_ptr<CollectedEvents> collect(TopicEventStream stream);
// Reads the stream to its end, running the event loop meanwhile.
CollectedEvents collectAll(TopicEventStream stream);
QString describeNodes(const QList<TopicNode>& nodes);
// Runs the event loop until the service's caches are in place; false when they are not within 10 s.
[[nodiscard]] bool waitForCaches(AITopicService& service);

} // namespace cadrix::test
