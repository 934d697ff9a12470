/*
 * Builds synthetic topic caches in memory and encodes them into the four files the topic service
 * reads, at the paths that service derives from its current prompt version. Pages are dealt
 * round-robin over pages/20 topics, and each topic's edge points to the next one in a ring. The
 * node lists do not depend on the pages: they carry their own URLs and at most 200 nodes each. A
 * file that cannot be opened is skipped without any report.
 */
#include "TopicCacheFiles.h"

#include "graph/AITopicService.h"

#include <QFile>
#include <algorithm>

namespace cadrix::bench {

void writeTopicCacheFiles(int pages) {
    URLCache urls;
    EngagementCache engagement;
    EdgeCache edges;
    urls.reserve(pages);
    engagement.reserve(pages);
    // At least one topic, so the modulo below never divides by zero: 1000 pages give 50 topics, 10
    // pages give 1.
    const int topics = std::max(1, pages / 20);
    for (int i = 0; i < pages; ++i) {
        const int topic = i % topics;
        // Each host groups eight consecutive topics: topic 17 lands on archive2.
        const QString url = QStringLiteral("https://archive%1.example/section%2/article-%3").arg(topic / 8).arg(topic).arg(i);
        // The related subject is topic + 1 without wrapping, unlike the edges below.
        urls.insert(url, URLTopicResponse{url, QStringLiteral("Subject %1").arg(topic), {QStringLiteral("Subject %1").arg(topic + 1)},
                                          QStringLiteral("Technology"), QStringLiteral("Article %1 about subject %2").arg(i).arg(topic)});
        // Counts run from 1 to 9 and times from 20 to 319 as the page index cycles.
        engagement.insert(url, EngagementRecord{1 + i % 9, 20.0 + i % 300});
    }
    // Each subject's edge names the next one and the last wraps to Subject 0; with a single topic
    // it points to itself.
    for (int t = 0; t < topics; ++t)
        edges.insert(QStringLiteral("Subject %1").arg(t), {QStringLiteral("Subject %1").arg((t + 1) % topics)});
    NodeCache nodes;
    for (int k = 0; k < 8; ++k) {
        QList<TopicNode> list;
        for (int t = 0; t < std::min(topics, 200); ++t) {
            TopicNode node;
            node.id = node.topic = QStringLiteral("Subject %1").arg(t);
            node.category = QStringLiteral("Technology");
            for (int u = 0; u < 10; ++u) {
                node.urls.append(QStringLiteral("https://archive.example/%1/%2").arg(t).arg(u));
                node.titles.append(QStringLiteral("Article %1").arg(u));
            }
            node.latestVisit = QDateTime::currentDateTimeUtc();
            list.append(node);
        }
        // Eight identical lists, stored under day keys 0 through 7.
        nodes.insert(QStringLiteral("v12_day%1").arg(k), list);
    }
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    };
    // Read once, so that the engagement and node files name the same browser.
    const BrowserKind browser = BrowserKind::selectedBrowser();
    put(AITopicService::urlCacheURL(AITopicService::promptVersion), topiccache::encodeURLCache(urls));
    put(AITopicService::engagementCacheURL(AITopicService::promptVersion, browser), topiccache::encodeEngagementCache(engagement));
    put(AITopicService::edgeCacheURL(AITopicService::promptVersion), topiccache::encodeEdgeCache(edges));
    put(AITopicService::nodeCacheURL(AITopicService::promptVersion, browser), topiccache::encodeNodeCache(nodes));
}

} // namespace cadrix::bench
