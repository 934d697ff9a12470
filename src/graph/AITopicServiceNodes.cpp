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

// The keys of the last sets of entries keyed, with their ids in the order given: a graph build
// keys the days it finds unchanged again every time, and sorting their ids is most of the work.
class RecentIdKeys {
public:
    std::optional<QString> find(QStringView ids, const std::vector<std::pair<qsizetype, qsizetype>>& pieces, QStringView prefix) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_keyed.begin(); it != m_keyed.end(); ++it) {
            if (it->prefix != prefix || it->ids != ids || it->lengths.size() != pieces.size() ||
                !std::equal(pieces.cbegin(), pieces.cend(), it->lengths.cbegin(), [](const auto& piece, qsizetype length) {
                    return piece.second == length;
                }))
                continue;
            m_keyed.splice(m_keyed.begin(), m_keyed, it); // the most recent first
            return m_keyed.front().key;
        }
        return std::nullopt;
    }
    // `lengths`: those of the ids, in the order given.
    void add(QString ids, std::vector<qsizetype> lengths, QStringView prefix, QString key) {
        std::lock_guard lock(m_mutex);
        m_keyed.push_front(Keyed{std::move(ids), std::move(lengths), prefix.toString(), std::move(key)});
        if (m_keyed.size() > kKept)
            m_keyed.pop_back();
    }

private:
    // A build keys the week and each of the eight days it touches.
    static constexpr size_t kKept = 10;
    struct Keyed {
        QString ids;
        std::vector<qsizetype> lengths;
        QString prefix;
        QString key;
    };
    std::mutex m_mutex;
    std::list<Keyed> m_keyed;
};

RecentIdKeys& recentIdKeys() {
    static RecentIdKeys keys;
    return keys;
}

} // namespace

QString AITopicService::extractionKey(const QList<HistoryEntry>& entries) {
    return idKey(entries, promptVersion + QLatin1Char('_'));
}

QString AITopicService::idKey(const QList<HistoryEntry>& entries, QStringView prefix) {
    // The ids one after another in one text, sorted as pieces of it.
    QString ids;
    std::vector<std::pair<qsizetype, qsizetype>> pieces; // where each id starts, and its length
    pieces.reserve(size_t(entries.size()));
    // Room for the ids at once (an address and a day's start each): a week's text is megabytes.
    qsizetype room = 0;
    for (const HistoryEntry& e : entries)
        room += e.page().urlUtf8().size() + 16;
    ids.reserve(room);
    for (const HistoryEntry& e : entries) {
        const qsizetype start = ids.size();
        e.appendId(ids);
        pieces.emplace_back(start, ids.size() - start);
    }
    if (std::optional<QString> known = recentIdKeys().find(ids, pieces, prefix))
        return *std::move(known);
    std::vector<qsizetype> lengths;
    lengths.reserve(pieces.size());
    for (const auto& piece : pieces)
        lengths.push_back(piece.second);
    const QStringView text(ids);
    const auto idAt = [&text](const std::pair<qsizetype, qsizetype>& piece) { return text.sliced(piece.first, piece.second); };
    std::sort(pieces.begin(), pieces.end(), [&idAt](const auto& a, const auto& b) {
        return idAt(a) < idAt(b); // code-unit order, fixed for every key
    });
    QString key;
    key.reserve(prefix.size() + ids.size());
    key.append(prefix);
    for (const auto& piece : pieces)
        key.append(idAt(piece));
    recentIdKeys().add(std::move(ids), std::move(lengths), prefix, key);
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
