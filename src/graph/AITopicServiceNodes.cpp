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

// The ids of a stretch of entries in ascending (code-unit) order, one after another in one text,
// after the prefix of the key the stretch was first sorted for (a key of that stretch alone is the
// text itself).
struct SortedIds {
    QList<HistoryEntry> entries;
    QString text;
    // Where the first id starts (the prefix's length), and where each id ends in the text.
    qsizetype start = 0;
    std::vector<qsizetype> ends;

    size_t count() const { return ends.size(); }
    qsizetype startOf(size_t i) const { return i == 0 ? start : ends[i - 1]; }
    QStringView id(size_t i) const { return QStringView(text).sliced(startOf(i), ends[i] - startOf(i)); }
    QStringView prefix() const { return QStringView(text).first(start); }
    QStringView ids() const { return QStringView(text).sliced(start); }
};

std::shared_ptr<const SortedIds> sortIds(const QList<HistoryEntry>& entries, qsizetype begin, qsizetype end, QStringView prefix) {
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
    sorted->text.reserve(prefix.size() + ids.size());
    sorted->text.append(prefix);
    sorted->start = prefix.size();
    sorted->ends.reserve(pieces.size());
    for (const auto& piece : pieces) {
        sorted->text.append(idAt(piece));
        sorted->ends.push_back(sorted->text.size());
    }
    return sorted;
}

// Appends the ids of `a` and `b` to `out` in ascending order, and where each ends in `out` to `ends`
// when given. The ids of the list with fewer are placed among the other's by galloping searches,
// and the other's ids between two of them are copied as one piece: a day merged into the rest of
// a week compares a few ids per id of the day.
void mergeTwo(const SortedIds& a, const SortedIds& b, QString& out, std::vector<qsizetype>* ends) {
    const SortedIds& few = a.count() <= b.count() ? a : b;
    const SortedIds& many = &few == &a ? b : a;
    const size_t manyCount = many.count();
    size_t at = 0; // the next id of `many` to copy
    const auto copyMany = [&](size_t upTo) {
        if (upTo == at)
            return;
        const qsizetype from = many.startOf(at);
        const qsizetype shift = out.size() - from;
        out.append(QStringView(many.text).sliced(from, many.ends[upTo - 1] - from));
        if (ends)
            for (size_t k = at; k < upTo; ++k)
                ends->push_back(many.ends[k] + shift);
        at = upTo;
    };
    for (size_t i = 0; i < few.count(); ++i) {
        const QStringView id = few.id(i);
        // Ids [at, low) are less than `id`; the first that is not lies in [low, high].
        size_t low = at, high = at, step = 1;
        while (high < manyCount && many.id(high) < id) {
            low = high + 1;
            high = std::min(manyCount, high + step);
            step *= 2;
        }
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (many.id(middle) < id)
                low = middle + 1;
            else
                high = middle;
        }
        copyMany(low);
        out.append(id); // equal ids are the same text whichever comes first
        if (ends)
            ends->push_back(out.size());
    }
    copyMany(manyCount);
}

// The ids of several lists merged into one, without a prefix.
std::shared_ptr<const SortedIds> mergeAll(const std::vector<std::shared_ptr<const SortedIds>>& parts) {
    auto merged = std::make_shared<SortedIds>();
    qsizetype length = 0;
    size_t count = 0;
    for (const auto& part : parts) {
        length += part->ids().size();
        count += part->count();
    }
    merged->text.reserve(length);
    merged->ends.reserve(count);
    // The smallest next id of the parts first; equal ids are the same text whichever comes first.
    using Next = std::pair<size_t, size_t>; // part, position
    const auto idOf = [&parts](const Next& n) { return parts[n.first]->id(n.second); };
    const auto later = [&idOf](const Next& a, const Next& b) { return idOf(b) < idOf(a); };
    std::priority_queue<Next, std::vector<Next>, decltype(later)> next(later);
    for (size_t p = 0; p < parts.size(); ++p)
        if (parts[p]->count() > 0)
            next.push({p, 0});
    while (!next.empty()) {
        const Next n = next.top();
        next.pop();
        merged->text.append(idOf(n));
        merged->ends.push_back(merged->text.size());
        if (n.second + 1 < parts[n.first]->count())
            next.push({n.first, n.second + 1});
    }
    return merged;
}

// The sorted ids of the stretches keyed lately: a graph build keys the week and its days, most of
// them the same entries as the build before, and sorting their ids is most of the work. The ids of
// a week's middle days merged are kept too: the first and the last day of a week are those that
// change from one build to the next (the new visits, and the visits that leave the week).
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
    // The ids of `parts` merged, kept from an earlier key with the same parts or merged now.
    std::shared_ptr<const SortedIds> merged(const std::vector<std::shared_ptr<const SortedIds>>& parts) {
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_merges.begin(); it != m_merges.end(); ++it) {
                if (it->parts != parts)
                    continue;
                m_merges.splice(m_merges.begin(), m_merges, it);
                return m_merges.front().merged;
            }
        }
        std::shared_ptr<const SortedIds> merged = mergeAll(parts);
        std::lock_guard lock(m_mutex);
        m_merges.push_front(Merge{parts, merged});
        if (m_merges.size() > kMergesKept)
            m_merges.pop_back();
        return merged;
    }

private:
    // Two builds' stretches: the week's days and the days that changed.
    static constexpr size_t kKept = 24;
    // The week's middle of this build and of the one before.
    static constexpr size_t kMergesKept = 2;
    struct Merge {
        // The lists merged: they never change once sorted, so the same lists give the same ids.
        std::vector<std::shared_ptr<const SortedIds>> parts;
        std::shared_ptr<const SortedIds> merged;
    };
    std::mutex m_mutex;
    std::list<std::shared_ptr<const SortedIds>> m_kept;
    std::list<Merge> m_merges;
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
    for (const auto& [begin, end] : entryStretches(entries)) {
        std::shared_ptr<const SortedIds> sorted = recentSortedIds().find(entries, begin, end);
        if (!sorted) {
            sorted = sortIds(entries, begin, end, prefix);
            if (end - begin >= kShortestStretchKept)
                recentSortedIds().add(sorted);
        }
        stretches.push_back(std::move(sorted));
    }
    if (stretches.empty())
        return prefix.toString();
    // A key of one stretch is its text, shared, when the stretch was sorted for this prefix.
    if (stretches.size() == 1 && stretches.front()->prefix() == prefix)
        return stretches.front()->text;
    qsizetype length = prefix.size();
    for (const auto& stretch : stretches)
        length += stretch->ids().size();
    QString key;
    key.reserve(length);
    key.append(prefix);
    if (stretches.size() == 1) {
        key.append(stretches.front()->ids());
        return key;
    }
    if (stretches.size() == 2) {
        mergeTwo(*stretches.front(), *stretches.back(), key, nullptr);
        return key;
    }
    // The first and the last stretch merged, then merged into the middle ones'.
    auto ends = std::make_shared<SortedIds>();
    ends->text.reserve(stretches.front()->ids().size() + stretches.back()->ids().size());
    ends->ends.reserve(stretches.front()->count() + stretches.back()->count());
    mergeTwo(*stretches.front(), *stretches.back(), ends->text, &ends->ends);
    const std::vector<std::shared_ptr<const SortedIds>> middle(stretches.begin() + 1, stretches.end() - 1);
    const std::shared_ptr<const SortedIds> middleIds = middle.size() == 1 ? middle.front() : recentSortedIds().merged(middle);
    mergeTwo(*ends, *middleIds, key, nullptr);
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
