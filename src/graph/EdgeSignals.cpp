#include "graph/EdgeSignals.h"

#include "platform/Json.h"
#include "platform/PageAddress.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <deque>
#include <numeric>
#include <vector>

namespace cadrix {

namespace {

// Pairs of a text and a count, most first; equal counts keep the text order of the map.
QList<std::pair<QString, int>> byCountDescending(const QMap<QString, int>& counts) {
    QList<std::pair<QString, int>> pairs;
    pairs.reserve(counts.size());
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        pairs.append({it.key(), it.value()});
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return pairs;
}

QString section(const QStringList& lines) {
    return lines.isEmpty() ? QStringLiteral("None.") : lines.join(QLatin1Char('\n'));
}

// The overlap lines of every two nodes that share a domain, in pair order, each with its shared
// domains ascending. The work and the memory follow the lines written: each node meets only the
// later nodes of its own domains, and no list of pairs is held beside the text.
QString overlapSection(const QList<NodeStats>& stats) {
    QStringList domains;
    for (const NodeStats& s : stats)
        for (auto it = s.domains.constBegin(); it != s.domains.constEnd(); ++it)
            domains.append(it.key());
    std::sort(domains.begin(), domains.end());
    domains.erase(std::unique(domains.begin(), domains.end()), domains.end());
    QHash<QString, int> numberOf;
    numberOf.reserve(domains.size());
    for (int d = 0; d < domains.size(); ++d)
        numberOf.insert(domains[d], d);

    // A node's domains as numbers in ascending text order (a map's keys come that way), and the
    // nodes of each domain ascending.
    std::vector<std::vector<int>> domainsOfNode(size_t(stats.size()));
    std::vector<std::vector<int>> nodesOfDomain(size_t(domains.size()));
    for (qsizetype i = 0; i < stats.size(); ++i)
        for (auto it = stats[i].domains.constBegin(); it != stats[i].domains.constEnd(); ++it) {
            const int d = numberOf.value(it.key());
            domainsOfNode[size_t(i)].push_back(d);
            nodesOfDomain[size_t(d)].push_back(int(i));
        }

    QString text;
    std::vector<std::pair<int, int>> later; // (later node, shared domain)
    for (qsizetype i = 0; i < stats.size(); ++i) {
        later.clear();
        for (int d : domainsOfNode[size_t(i)]) {
            const std::vector<int>& nodes = nodesOfDomain[size_t(d)];
            for (auto j = std::upper_bound(nodes.begin(), nodes.end(), int(i)); j != nodes.end(); ++j)
                later.push_back({*j, d});
        }
        std::sort(later.begin(), later.end());
        for (size_t k = 0; k < later.size();) {
            const int j = later[k].first;
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += stats[i].nodeId + QStringLiteral(" ↔ ") + stats[j].nodeId + QStringLiteral(": ");
            for (bool first = true; k < later.size() && later[k].first == j; ++k, first = false) {
                if (!first)
                    text += QStringLiteral(", ");
                text += domains[later[k].second];
            }
        }
    }
    return text;
}

// The pairs of nodes with at least the minimum of visits each, the strongest first by the smaller
// of their two counts; pairs of equal strength keep their pair order. Only the kept pairs are held.
QList<EngagementPair> strongestEngagement(const QList<NodeStats>& stats) {
    QList<qsizetype> engaged;
    for (qsizetype i = 0; i < stats.size(); ++i)
        if (stats[i].totalVisits >= EdgeSignals::minVisitsForEngagement)
            engaged.append(i);
    QList<EngagementPair> kept;
    const auto strength = [](const EngagementPair& p) { return std::min(p.visitsA, p.visitsB); };
    for (qsizetype x = 0; x < engaged.size(); ++x) {
        const NodeStats& a = stats[engaged[x]];
        for (qsizetype y = x + 1; y < engaged.size(); ++y) {
            const NodeStats& b = stats[engaged[y]];
            const qint64 s = std::min(a.totalVisits, b.totalVisits);
            if (kept.size() == EdgeSignals::maxEngagementPairs && s <= strength(kept.last()))
                continue;
            // After every kept pair at least as strong: a later pair never passes an equal one.
            const auto at = std::find_if(kept.begin(), kept.end(), [&](const EngagementPair& p) { return strength(p) < s; });
            kept.insert(at, EngagementPair{a.nodeId, b.nodeId, a.totalVisits, b.totalVisits});
            if (kept.size() > EdgeSignals::maxEngagementPairs)
                kept.removeLast();
        }
    }
    return kept;
}

} // namespace

std::optional<NodeRelation> NodeRelation::fromJson(const QJsonValue& value) {
    json::StrictObject o(value);
    NodeRelation relation;
    relation.node = o.string(QStringLiteral("node"));
    relation.related = o.stringList(QStringLiteral("related"));
    if (!o.ok())
        return std::nullopt;
    return relation;
}

QString EdgeSignals::nodeId(qsizetype index) { return QStringLiteral("node") + QString::number(index + 1); }

EdgeSignals EdgeSignals::compute(const QList<TopicNode>& nodes, const QList<HistoryEntry>& entries) {
    // The pages of the nodes, by their address as the entries keep it (UTF-8): the entries of a
    // week are many more than the pages of the nodes sent, and are looked up without a text each.
    std::vector<QByteArray> addresses;
    QHash<QByteArrayView, qsizetype> nodeOfPage; // the first node of each page
    for (qsizetype i = 0; i < nodes.size(); ++i)
        for (const QString& url : nodes[i].urls)
            addresses.push_back(url.toUtf8());
    nodeOfPage.reserve(qsizetype(addresses.size()));
    {
        size_t next = 0;
        for (qsizetype i = 0; i < nodes.size(); ++i)
            for (qsizetype u = 0; u < nodes[i].urls.size(); ++u, ++next)
                if (!nodeOfPage.contains(QByteArrayView(addresses[next])))
                    nodeOfPage.insert(QByteArrayView(addresses[next]), i);
    }
    // An address the browser stored in bad UTF-8 is known by its text, as the nodes know it.
    std::deque<QByteArray> mended;
    const auto addressOf = [&mended](const HistoryEntry& e) {
        const QByteArrayView stored = e.page().urlUtf8();
        return stored.isValidUtf8() ? stored : QByteArrayView(mended.emplace_back(e.url().toUtf8()));
    };

    // The first entry of each page decides its visits, time and domain.
    QHash<QByteArrayView, const HistoryEntry*> entryOfPage;
    QList<qsizetype> nodeOfEntry(entries.size(), -1);
    for (qsizetype k = 0; k < entries.size(); ++k) {
        const HistoryEntry& e = entries[k];
        const QByteArrayView address = addressOf(e);
        nodeOfEntry[k] = nodeOfPage.value(address, -1);
        if (nodeOfEntry[k] >= 0 && !entryOfPage.contains(address))
            entryOfPage.insert(address, &e);
    }

    EdgeSignals signals_;
    size_t next = 0;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        NodeStats stats;
        stats.nodeId = nodeId(i);
        double seconds = 0.0;
        for (qsizetype u = 0; u < nodes[i].urls.size(); ++u, ++next) {
            const HistoryEntry* e = entryOfPage.value(QByteArrayView(addresses[next]));
            if (!e)
                continue;
            stats.totalVisits += e->visitCount();
            seconds += e->timeOnPage();
            stats.domains[e->domain()] += 1;
        }
        stats.totalTimeMins = qint64(std::trunc(seconds / 60.0));
        signals_.stats.append(std::move(stats));
    }

    signals_.overlapLines = overlapSection(signals_.stats);
    signals_.engagementPairs = strongestEngagement(signals_.stats);

    QList<qsizetype> byTime(entries.size());
    std::iota(byTime.begin(), byTime.end(), qsizetype(0));
    std::stable_sort(byTime.begin(), byTime.end(),
                     [&entries](qsizetype x, qsizetype y) { return entries[x].lastVisitMSecs() < entries[y].lastVisitMSecs(); });
    QMap<QString, int> coVisits;
    for (qsizetype k = 1; k < byTime.size(); ++k) {
        const qsizetype previous = byTime[k - 1];
        const qsizetype current = byTime[k];
        if (entries[current].lastVisitMSecs() - entries[previous].lastVisitMSecs() > sequentialWindowSecs * 1000)
            continue;
        const qsizetype a = nodeOfEntry[previous];
        const qsizetype b = nodeOfEntry[current];
        if (a < 0 || b < 0 || a == b)
            continue;
        const QString& idA = signals_.stats[a].nodeId;
        const QString& idB = signals_.stats[b].nodeId;
        coVisits[idA < idB ? idA + QLatin1Char('|') + idB : idB + QLatin1Char('|') + idA] += 1;
    }
    signals_.sequentialPairs = byCountDescending(coVisits).mid(0, maxSequentialPairs);
    return signals_;
}

QString EdgeSignals::userMessage(const QList<TopicNode>& nodes) const {
    QStringList nodeLines;
    for (qsizetype i = 0; i < nodes.size() && i < stats.size(); ++i) {
        const TopicNode& node = nodes[i];
        const NodeStats& s = stats[i];
        QStringList topDomains;
        for (const auto& [domain, count] : byCountDescending(s.domains).mid(0, 3))
            topDomains.append(domain + QLatin1Char('(') + QString::number(count) + QLatin1Char(')'));
        nodeLines.append(s.nodeId + QStringLiteral(": ") + node.topic + QStringLiteral(" [") + node.category +
                         QStringLiteral("] | ") + QString::number(node.urls.size()) + QStringLiteral(" pages, ") +
                         QString::number(s.totalVisits) + QStringLiteral(" visits, ") + QString::number(s.totalTimeMins) +
                         QStringLiteral(" min | ") + topDomains.join(QLatin1Char(' ')) + QStringLiteral("\n   Titles: ") +
                         PageAddress::titlesWithoutQuery(node.titles.mid(0, 3), node.urls).join(QStringLiteral(" | ")));
    }
    QStringList engagementLines;
    for (const EngagementPair& p : engagementPairs)
        engagementLines.append(p.idA + QStringLiteral(" (") + QString::number(p.visitsA) + QStringLiteral(" visits) ↔ ") + p.idB +
                               QStringLiteral(" (") + QString::number(p.visitsB) + QStringLiteral(" visits)"));
    QStringList sequentialLines;
    for (const auto& [key, count] : sequentialPairs)
        sequentialLines.append(key.section(QLatin1Char('|'), 0, 0) + QStringLiteral(" ↔ ") + key.section(QLatin1Char('|'), 1) +
                               QStringLiteral(" (") + QString::number(count) + QStringLiteral("x co-visited)"));

    return QStringLiteral("Topic nodes (nodeId: topic [category] | pages, visits, time | top domains):\n") +
           nodeLines.join(QLatin1Char('\n')) +
           QStringLiteral("\n\nDomain overlap signals (same platform = likely same workflow):\n") +
           (overlapLines.isEmpty() ? QStringLiteral("None.") : overlapLines) +
           QStringLiteral("\n\nHigh-engagement pairs (user repeatedly returned to both topics):\n") + section(engagementLines) +
           QStringLiteral("\n\nSequential browsing pairs (visited within 30 min of each other — weak signal, small weight):\n") +
           section(sequentialLines);
}

QList<TopicNode> EdgeSignals::applyRelations(const QList<TopicNode>& nodes, const QList<NodeRelation>& relations) {
    QHash<QString, qsizetype> indexOfId;
    for (qsizetype i = 0; i < nodes.size(); ++i)
        indexOfId.insert(nodeId(i), i);
    // The related topics of each topic, in the order they were first named.
    QHash<QString, QStringList> relatedOfTopic;
    const auto relate = [&relatedOfTopic](const QString& topic, const QString& other) {
        QStringList& list = relatedOfTopic[topic];
        if (!list.contains(other))
            list.append(other);
    };
    for (const NodeRelation& relation : relations) {
        const auto from = indexOfId.constFind(relation.node);
        if (from == indexOfId.constEnd())
            continue;
        for (const QString& id : relation.related) {
            const auto to = indexOfId.constFind(id);
            if (to == indexOfId.constEnd())
                continue;
            relate(nodes[*from].topic, nodes[*to].topic);
            relate(nodes[*to].topic, nodes[*from].topic);
        }
    }
    QList<TopicNode> result = nodes;
    for (TopicNode& node : result) {
        node.relatedTopics = relatedOfTopic.value(node.topic);
        node.position = QPointF();
        node.radius = 0.0;
    }
    return result;
}

} // namespace cadrix
