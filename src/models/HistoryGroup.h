#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

namespace cadrix {

// Day buckets of the history list; the raw value is the display text.
class HistoryGroup {
public:
    enum Value { today, yesterday, thisWeek, thisMonth, earlier };

    constexpr HistoryGroup(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    static std::optional<HistoryGroup> fromRawValue(const QString& raw);
    static QList<HistoryGroup> allCases();

    // The bucket of a visit at `visit` seen from `reference`. Today and yesterday are the calendar's
    // own tests against the real current time (`actualNow`, injectable for tests); the week and month
    // windows roll back from `reference`, bounds inclusive.
    static HistoryGroup group(const QDateTime& visit, const QDateTime& reference,
                              const QDateTime& actualNow = QDateTime::currentDateTime());

    // The bucket boundaries of one moment, worked out once, so that a long list is put into buckets
    // by comparing instants alone (the same answers as group()).
    class Classifier {
    public:
        Classifier(const QDateTime& reference, const QDateTime& actualNow = QDateTime::currentDateTime());
        HistoryGroup group(const QDateTime& visit) const { return group(visit.toMSecsSinceEpoch(), visit.isValid()); }
        HistoryGroup group(qint64 visitMSecs, bool valid = true) const;

    private:
        qint64 m_todayStart, m_tomorrowStart, m_yesterdayStart;
        std::optional<qint64> m_weekStart, m_monthStart;
    };

private:
    Value m_value;
};

inline size_t qHash(HistoryGroup group, size_t seed = 0) noexcept { return ::qHash(int(group), seed); }

} // namespace cadrix
