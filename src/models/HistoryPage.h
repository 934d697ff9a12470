#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTypeInfo>
#include <optional>

namespace cadrix {

struct HistoryPageRecord;

// The texts of one visited page that the history entries of its URL share across days: the URL
// and the title as UTF-8 in one record, the domain and the browser's topic id as interned texts. A
// reference-counted, immutable handle of one pointer; copies share the record and may cross threads.
//
// Records are stored one after another in shared chunks rather than allocated one by one: the pages
// a thread makes in a row (a load's hundreds of thousands) sit together, and a chunk goes back to
// the system as a whole once none of its records is used any more.
//
// Short texts that repeat across the whole history (domains, the day part of entry ids, topic
// ids) are interned: stored once per process and named by a number. The table only grows; it
// holds a few thousand short texts.
class HistoryPage {
public:
    HistoryPage() noexcept = default;
    HistoryPage(QByteArrayView urlUtf8, QByteArrayView titleUtf8, quint32 domain,
                std::optional<quint32> freebaseMID = std::nullopt);
    HistoryPage(const QString& url, const QString& title, const QString& domain,
                const std::optional<QString>& freebaseMID = std::nullopt);
    HistoryPage(const HistoryPage& other) noexcept;
    HistoryPage(HistoryPage&& other) noexcept : m_record(std::exchange(other.m_record, nullptr)) {}
    HistoryPage& operator=(const HistoryPage& other) noexcept;
    HistoryPage& operator=(HistoryPage&& other) noexcept {
        std::swap(m_record, other.m_record);
        return *this;
    }
    ~HistoryPage();

    bool isNull() const noexcept { return !m_record; }
    QString url() const;
    QString title() const;
    QString domain() const;
    QByteArrayView urlUtf8() const noexcept;
    QByteArrayView titleUtf8() const noexcept;
    quint32 domainNumber() const noexcept;
    std::optional<QString> freebaseMID() const;
    std::optional<quint32> freebaseMIDNumber() const noexcept;

    // Same URL, title, domain and topic id.
    friend bool operator==(const HistoryPage& a, const HistoryPage& b) noexcept;
    friend size_t qHash(const HistoryPage& page, size_t seed) noexcept;

    // The number of `text` in the process-wide table of short texts (0 is the empty text). Any thread.
    static quint32 intern(const QString& text);
    // The text of an interned number (a null string for 0). Any thread; the number must come from
    // intern(). Cheap: the string shares the table's characters.
    static QString interned(quint32 number);

    // While a Batch lives, the pages its thread makes are stored apart from pages made before and
    // after it, so that they are freed together (a load's pages with the list they belong to).
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };

private:
    HistoryPageRecord* m_record = nullptr;
};

size_t qHash(const HistoryPage& page, size_t seed = 0) noexcept;

} // namespace cadrix

Q_DECLARE_TYPEINFO(cadrix::HistoryPage, Q_RELOCATABLE_TYPE);
