#include "TopicGraphTesting.h"

#include "GenerousWaits.h"
#include "backend/FileSessionStorage.h"
#include "backend/SupabaseService.h"

#include <QCoroTask>
#include <QUrl>
#include <QtTest>

namespace cadrix::test {

HistoryEntry makeEntry(const QString& url, const QString& title, const QDateTime& visit, qint64 visits, double seconds,
                       const QString& domain) {
    QString host = domain;
    if (host.isEmpty()) {
        host = QUrl(url).host();
        host.remove(QStringLiteral("www."));
    }
    // The ID is made from the URL and the visit time, so two entries for one URL at different
    // times get different IDs.
    return HistoryEntry{HistoryEntry::makeId(url, visit), url, title, host, visit, visits, seconds, std::nullopt};
}

QDateTime testVisit(int day, int minutes) {
    // The date is built without a time zone, so it is local time. For example, day 2 and minutes
    // 90 give 2026-01-14 10:30.
    return QDateTime(QDate(2026, 1, 12).addDays(day), QTime(9, 0)).addSecs(qint64(minutes) * 60);
}

TopicGraphBackend::TopicGraphBackend() {
    if (!backend.listen())
        qFatal("The stand-in backend cannot listen");
    // The settings are read from the backend after it listens, so the service uses the address the
    // backend actually took.
    m_service = std::make_unique<SupabaseService>(backend.settings(),
                                                  std::make_unique<FileSessionStorage>(m_dir.filePath("session.json")), clock);
    SupabaseService::setShared(m_service.get());
    // Signed in, as the application is after its start: requests carry the account's token.
    QCoro::waitFor(m_service->signInAnonymously());
    // This drops the sign-in traffic, so a test's request checks start empty.
    backend.clearRequests();
}

TopicGraphBackend::~TopicGraphBackend() { SupabaseService::setShared(nullptr); }

QString describeNodes(const QList<TopicNode>& nodes) {
    QStringList parts;
    for (const TopicNode& n : nodes)
        parts.append(n.relatedTopics.isEmpty() ? n.topic : n.topic + '(' + n.relatedTopics.join(',') + ')');
    return parts.join('|');
}

QStringList CollectedEvents::describe() const {
    QStringList out;
    for (const TopicStreamEvent& e : events)
        out.append(e.kind() == TopicStreamEvent::Kind::resolvingEdges ? QStringLiteral("edges")
                                                                      : QStringLiteral("nodes:") + describeNodes(e.nodes()));
    return out;
}

namespace {
// Both parameters are taken by value. The coroutine owns the stream and shares the collection, so
// the events it adds stay reachable after collect has returned.
QCoro::Task<void> readInto(TopicEventStream stream, std::shared_ptr<CollectedEvents> into) {
    QCORO_FOREACH(TopicStreamEvent & event, stream) { into->events.append(event); }
    into->done = true;
}
} // namespace

std::shared_ptr<CollectedEvents> collect(TopicEventStream stream) {
    auto into = std::make_shared<CollectedEvents>();
    // The task is not awaited. It keeps reading from the event loop and sets `done` once the
    // stream ends.
    readInto(std::move(stream), into);
    return into;
}

CollectedEvents collectAll(TopicEventStream stream) {
    const std::shared_ptr<CollectedEvents> into = collect(std::move(stream));
    // A stream that never ends fails the test here rather than passing its partial events on.
    if (!QTest::qWaitFor([&] { return into->done; }, kGenerousWaitMs))
        QTest::qFail("the topic stream did not end within a minute", __FILE__, __LINE__);
    // The caller gets a copy, so it no longer depends on the coroutine's shared collection.
    return *into;
}

bool waitForCaches(AITopicService& service) {
    // This polls while the event loop runs, so the service's own loading can finish between
    // checks.
    return QTest::qWaitFor([&] { return service.cachesAreLoaded(); }, kGenerousWaitMs);
}

} // namespace cadrix::test
