// Extraction keys, page addresses and topic node building: operations of the topic service that
// touch none of its state.
#include "graph/AITopicService.h"

#include "graph/TopicNodeBuilder.h"
#include "platform/PageAddress.h"

#include <QCoroFuture>
#include <QUrl>
#include <QtConcurrent>
#include <algorithm>
#include <list>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

namespace cadrix {

namespace {

// The first letter of every word upper case, the other letters lower case; words are separated by
// white space.
QString capitalizedWords(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        if (c.isSpace()) {
            out.append(c);
            wordStart = true;
            continue;
        }
        out.append(wordStart ? c.toUpper() : c.toLower());
        wordStart = false;
    }
    return out;
}

struct KeywordRule {
    QLatin1String contained;
    QLatin1String result;
};

// The first rule whose text occurs in the lower-cased domain.
std::optional<QString> firstMatch(const QString& domain, std::initializer_list<KeywordRule> rules) {
    const QString lower = domain.toLower();
    for (const KeywordRule& rule : rules)
        if (lower.contains(rule.contained))
            return QString(rule.result);
    return std::nullopt;
}

// The ids of a stretch of entries in ascending (code-unit) order, one after another in one text.
struct SortedIds {
    QList<HistoryEntry> entries;
    QString text;
    // Where each id ends in the text.
    std::vector<qsizetype> ends;

    QStringView id(size_t i) const {
        const qsizetype start = i == 0 ? 0 : ends[i - 1];
        return QStringView(text).sliced(start, ends[i] - start);
    }
};

std::shared_ptr<const SortedIds> sortIds(const QList<HistoryEntry>& entries, qsizetype begin, qsizetype end) {
    // The ids one after another in one text, sorted as pieces of it.
    QString ids;
    std::vector<std::pair<qsizetype, qsizetype>> pieces; // where each id starts, and its length
    pieces.reserve(size_t(end - begin));
    // Room for the ids at once (an address and a day's start each): a week's text is megabytes.
    qsizetype room = 0;
    for (qsizetype i = begin; i < end; ++i)
        room += entries[i].page().urlUtf8().size() + 16;
    ids.reserve(room);
    for (qsizetype i = begin; i < end; ++i) {
        const qsizetype start = ids.size();
        entries[i].appendId(ids);
        pieces.emplace_back(start, ids.size() - start);
    }
    const QStringView text(ids);
    const auto idAt = [&text](const std::pair<qsizetype, qsizetype>& piece) { return text.sliced(piece.first, piece.second); };
    std::sort(pieces.begin(), pieces.end(), [&idAt](const auto& a, const auto& b) {
        return idAt(a) < idAt(b); // code-unit order, fixed for every key
    });
    auto sorted = std::make_shared<SortedIds>();
    sorted->entries = entries.mid(begin, end - begin);
    sorted->text.reserve(ids.size());
    sorted->ends.reserve(pieces.size());
    for (const auto& piece : pieces) {
        sorted->text.append(idAt(piece));
        sorted->ends.push_back(sorted->text.size());
    }
    return sorted;
}

// The sorted ids of the stretches keyed lately: a graph build keys the week and its days, most of
// them the same entries as the build before, and sorting their ids is most of the work.
class RecentSortedIds {
public:
    std::shared_ptr<const SortedIds> find(const QList<HistoryEntry>& entries, qsizetype begin, qsizetype end) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            const QList<HistoryEntry>& kept = (*it)->entries;
            if (kept.size() != end - begin || !std::equal(kept.cbegin(), kept.cend(), entries.cbegin() + begin))
                continue;
            m_kept.splice(m_kept.begin(), m_kept, it); // the most recent first
            return m_kept.front();
        }
        return nullptr;
    }
    void add(std::shared_ptr<const SortedIds> sorted) {
        std::lock_guard lock(m_mutex);
        m_kept.push_front(std::move(sorted));
        if (m_kept.size() > kKept)
            m_kept.pop_back();
    }

private:
    // Two builds' stretches: the week's days and the days that changed.
    static constexpr size_t kKept = 24;
    std::mutex m_mutex;
    std::list<std::shared_ptr<const SortedIds>> m_kept;
};

RecentSortedIds& recentSortedIds() {
    static RecentSortedIds ids;
    return ids;
}

} // namespace

QString AITopicService::extractionKey(const QList<HistoryEntry>& entries) {
    return idKey(entries, promptVersion + QLatin1Char('_'));
}

QString AITopicService::idKey(const QList<HistoryEntry>& entries, QStringView prefix) {
    // The ids of each stretch sorted (or kept from an earlier key), then merged in order.
    std::vector<std::shared_ptr<const SortedIds>> stretches;
    qsizetype length = prefix.size();
    for (const auto& [begin, end] : entryStretches(entries)) {
        std::shared_ptr<const SortedIds> sorted = recentSortedIds().find(entries, begin, end);
        if (!sorted) {
            sorted = sortIds(entries, begin, end);
            if (end - begin >= kShortestStretchKept)
                recentSortedIds().add(sorted);
        }
        length += sorted->text.size();
        stretches.push_back(std::move(sorted));
    }
    QString key;
    key.reserve(length);
    key.append(prefix);
    if (stretches.size() == 1) {
        key.append(stretches.front()->text);
        return key;
    }
    // The smallest next id of the stretches first; equal ids are the same text whichever comes first.
    using Next = std::pair<size_t, size_t>; // stretch, position
    const auto idOf = [&stretches](const Next& n) { return stretches[n.first]->id(n.second); };
    const auto later = [&idOf](const Next& a, const Next& b) { return idOf(b) < idOf(a); };
    std::priority_queue<Next, std::vector<Next>, decltype(later)> next(later);
    for (size_t s = 0; s < stretches.size(); ++s)
        if (!stretches[s]->ends.empty())
            next.push({s, 0});
    while (!next.empty()) {
        const Next n = next.top();
        next.pop();
        key.append(idOf(n));
        if (n.second + 1 < stretches[n.first]->ends.size())
            next.push({n.first, n.second + 1});
    }
    return key;
}

QCoro::Task<QString> AITopicService::idKeyOnWorker(QList<HistoryEntry> entries, QString prefix) {
    QFuture<QString> keying =
        QtConcurrent::run([entries = std::move(entries), prefix = std::move(prefix)] { return idKey(entries, prefix); });
    co_return co_await keying;
}

QString AITopicService::normalizedURL(const QString& text) { return PageAddress::withoutQuery(text); }

QHash<QString, QDateTime> AITopicService::latestVisits(const QList<HistoryEntry>& entries) {
    QHash<QString, QDateTime> latest;
    latest.reserve(entries.size());
    for (const HistoryEntry& e : entries)
        noteVisit(latest, e.url(), e.lastVisit());
    return latest;
}

QList<std::pair<qsizetype, qsizetype>> AITopicService::localDayRuns(const QList<HistoryEntry>& entries) {
    QList<std::pair<qsizetype, qsizetype>> runs;
    // The calendar is asked once per run, not once per entry: the run's day holds the next entry
    // when its time lies between the day's start and end.
    qint64 dayStart = 1, dayEnd = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const qint64 t = entries[i].lastVisitMSecs();
        if (t >= dayStart && t < dayEnd) {
            runs.last().second = i + 1;
            continue;
        }
        const QDate day = entries[i].lastVisit().toLocalTime().date();
        dayStart = day.startOfDay().toMSecsSinceEpoch();
        dayEnd = day.addDays(1).startOfDay().toMSecsSinceEpoch();
        if (t < dayStart || t >= dayEnd) // a calendar oddity: never reuse a day that misses the entry
            dayEnd = dayStart;
        runs.append({i, i + 1});
    }
    return runs;
}

QList<std::pair<qsizetype, qsizetype>> AITopicService::entryStretches(const QList<HistoryEntry>& entries) {
    QList<std::pair<qsizetype, qsizetype>> stretches;
    bool lastIsShort = false;
    for (const auto& run : localDayRuns(entries)) {
        const bool isShort = run.second - run.first < kShortestStretchKept;
        if (!stretches.isEmpty() && isShort && lastIsShort) {
            stretches.last().second = run.second;
            continue;
        }
        stretches.append(run);
        lastIsShort = isShort;
    }
    return stretches;
}

void AITopicService::noteVisit(QHash<QString, QDateTime>& latest, const QString& url, const QDateTime& visit) {
    if (const auto seen = latest.find(url); seen == latest.end())
        latest.insert(url, visit);
    else if (visit > *seen)
        *seen = visit;
}

QList<TopicNode> AITopicService::buildNodes(const QList<URLTopicResponse>& answers,
                                            const QHash<QString, QDateTime>& latestVisits) {
    TopicNodeBuilder builder;
    builder.add(answers, latestVisits);
    return builder.nodes();
}

QList<URLTopicResponse> AITopicService::fallbackResponses(const QList<HistoryEntry>& entries) {
    QList<URLTopicResponse> answers;
    answers.reserve(entries.size());
    for (const HistoryEntry& e : entries)
        answers.append(URLTopicResponse{e.url(), fallbackTopicLabel(e.domain()), {}, fallbackCategory(e.domain()),
                                        e.title().isEmpty() ? e.domain() : e.title()});
    return answers;
}

QString AITopicService::fallbackTopicLabel(const QString& domain) {
    using L = QLatin1String;
    const std::optional<QString> label = firstMatch(domain, {
        {L("github"), L("Open Source Code")},
        {L("stackoverflow"), L("Programming Q&A")},
        {L("youtube"), L("Video Content")},
        {L("reddit"), L("Community Discussion")},
        {L("twitter"), L("Social Media")},
        {L("x.com"), L("Social Media")},
        {L("gmail"), L("Email")},
        {L("mail"), L("Email")},
        {L("amazon"), L("Online Shopping")},
        {L("netflix"), L("Streaming Video")},
        {L("notion"), L("Note Taking")},
        {L("figma"), L("UI Design")},
    });
    if (label)
        return *label;
    return capitalizedWords(domain.section(QLatin1Char('.'), 0, 0));
}

QString AITopicService::fallbackCategory(const QString& domain) {
    using L = QLatin1String;
    return firstMatch(domain, {
                                  {L("github"), L("Technology")},
                                  {L("stackoverflow"), L("Technology")},
                                  {L("swift"), L("Technology")},
                                  {L("gmail"), L("Work")},
                                  {L("mail"), L("Work")},
                                  {L("twitter"), L("Social")},
                                  {L("reddit"), L("Social")},
                                  {L("instagram"), L("Social")},
                                  {L("youtube"), L("Entertainment")},
                                  {L("netflix"), L("Entertainment")},
                                  {L("amazon"), L("Shopping")},
                                  {L("shop"), L("Shopping")},
                                  {L("bank"), L("Finance")},
                                  {L("fidelity"), L("Finance")},
                              })
        .value_or(QStringLiteral("Other"));
}

} // namespace cadrix
