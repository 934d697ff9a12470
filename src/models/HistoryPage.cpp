#include "models/HistoryPage.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringView>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

namespace cadrix {

// A page record: its sizes and numbers, then the URL and the title. Records are not allocated one
// by one: they are laid out one after another in shared chunks (see PageChunk), so that a load's
// hundreds of thousands of pages cost no allocator overhead and leave no holes between other
// allocations once freed.
struct HistoryPageRecord {
    quint32 urlSize;
    quint32 titleSize;
    quint32 domain;
    quint32 freebaseMID; // 0: none; otherwise the interned number + 1
    // The URL, then the title, right after the record; not terminated.
    char* text() { return reinterpret_cast<char*>(this + 1); }
    const char* text() const { return reinterpret_cast<const char*>(this + 1); }
};

namespace {

using Record = HistoryPageRecord;

// A chunk of page records, mapped from the system on its own and aligned to its size, so that the
// chunk of a record is found from the record's address. One count covers every handle to a record
// of the chunk, plus one while a thread still fills it; the chunk goes back to the system with the
// last of them. A record longer than a quarter of a chunk gets a chunk of its own (as large as it
// needs, with the record inside its first kChunkSize bytes, so the same rule finds it). Chunks are
// small, so that a few entries kept after their list is gone (search results) keep little with them.
struct PageChunk {
    static constexpr size_t kChunkSize = size_t(1) << 14; // 16 KiB
    static constexpr size_t kAlign = alignof(Record);

    std::atomic<qint64> ref;
    size_t mappedBytes;

    static size_t recordOffset() { return (sizeof(PageChunk) + kAlign - 1) & ~(kAlign - 1); }
    static size_t recordBytes(size_t textBytes) {
        return (sizeof(Record) + textBytes + kAlign - 1) & ~(kAlign - 1);
    }

    static PageChunk* of(const Record* record) {
        return reinterpret_cast<PageChunk*>(reinterpret_cast<quintptr>(record) & ~quintptr(kChunkSize - 1));
    }

    // A chunk of at least `bytes` (rounded up to whole system pages), counted once for its filler.
    static PageChunk* map(size_t bytes) {
        static const size_t pageSize = size_t(::sysconf(_SC_PAGESIZE));
        bytes = (std::max(bytes, kChunkSize) + pageSize - 1) & ~(pageSize - 1);
        // Map one chunk size more than needed and give back what lies before the aligned start and
        // after the end.
        const size_t reserved = bytes + kChunkSize;
        void* mapping = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            throw std::bad_alloc();
        const quintptr base = reinterpret_cast<quintptr>(mapping);
        const quintptr start = (base + kChunkSize - 1) & ~quintptr(kChunkSize - 1);
        if (start > base)
            ::munmap(mapping, start - base);
        if (const size_t after = base + reserved - (start + bytes))
            ::munmap(reinterpret_cast<void*>(start + bytes), after);
        return new (reinterpret_cast<void*>(start)) PageChunk{{1}, bytes};
    }

    void retain() { ref.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const size_t bytes = mappedBytes;
            this->~PageChunk();
            ::munmap(this, bytes);
        }
    }
};

// The chunk a thread is filling with the pages it makes, and how much of it is used.
class ChunkFiller {
public:
    ~ChunkFiller() { retire(); }

    // Room for one record; the record's handle owns one count of the chunk.
    void* take(size_t bytes) {
        if (PageChunk::recordOffset() + bytes > PageChunk::kChunkSize / 4) {
            // A very long URL or title (a data: URL): a chunk of its own, not the rest of this one.
            PageChunk* own = PageChunk::map(PageChunk::recordOffset() + bytes);
            return reinterpret_cast<char*>(own) + PageChunk::recordOffset(); // the filler's count becomes the record's
        }
        if (!m_chunk || m_used + bytes > m_chunk->mappedBytes) {
            retire();
            m_chunk = PageChunk::map(PageChunk::kChunkSize);
            m_used = PageChunk::recordOffset();
        }
        void* record = reinterpret_cast<char*>(m_chunk) + m_used;
        m_used += bytes;
        m_chunk->retain();
        return record;
    }

    // Stops filling the current chunk: it lives on while records in it do.
    void retire() {
        if (m_chunk)
            std::exchange(m_chunk, nullptr)->release();
    }

private:
    PageChunk* m_chunk = nullptr;
    size_t m_used = 0;
};

thread_local ChunkFiller filler;

Record* makeRecord(QByteArrayView url, QByteArrayView title, quint32 domain, std::optional<quint32> mid) {
    const size_t text = size_t(url.size()) + size_t(title.size());
    Record* record = new (filler.take(PageChunk::recordBytes(text)))
        Record{quint32(url.size()), quint32(title.size()), domain, mid ? *mid + 1 : 0};
    if (!url.isEmpty())
        std::memcpy(record->text(), url.data(), size_t(url.size()));
    if (!title.isEmpty())
        std::memcpy(record->text() + url.size(), title.data(), size_t(title.size()));
    return record;
}

} // namespace

HistoryPage::Batch::Batch() { filler.retire(); }

HistoryPage::Batch::~Batch() { filler.retire(); }

namespace {

// The process-wide short texts. Numbers are handed out under the lock. The texts are kept one
// after another in large blocks of UTF-16 (each behind its length) and never move, so reading a
// number's text needs no lock and no allocation: it is a QString over the stored characters.
// Nothing here is ever freed, and everything lives in a few large allocations, not one per text.
class InternTable {
public:
    InternTable() : m_slots(1024, 0) { intern(QStringView()); }

    quint32 intern(QStringView text) {
        QMutexLocker lock(&m_mutex);
        size_t slot = qHash(text) & (m_slots.size() - 1);
        while (const quint32 stored = m_slots[slot]) {
            if (view(stored - 1) == text)
                return stored - 1;
            slot = (slot + 1) & (m_slots.size() - 1);
        }
        const quint32 number = m_size;
        const size_t chunk = number / kChunkSize;
        Q_ASSERT(chunk < m_chunks.size());
        if (!m_chunks[chunk].load(std::memory_order_relaxed))
            m_chunks[chunk].store(new const char16_t*[kChunkSize], std::memory_order_release);
        m_chunks[chunk].load(std::memory_order_relaxed)[number % kChunkSize] = store(text);
        m_slots[slot] = number + 1;
        m_size = number + 1;
        if (size_t(m_size) * 2 > m_slots.size())
            grow();
        return number;
    }

    QString text(quint32 number) const {
        const QStringView stored = view(number);
        return stored.isEmpty() ? QString() : QString::fromRawData(stored.data(), stored.size());
    }

private:
    static constexpr quint32 kChunkSize = 4096;
    static constexpr size_t kBlockChars = 32768;
    static constexpr size_t kPrefix = sizeof(quint32) / sizeof(char16_t);

    QStringView view(quint32 number) const {
        const char16_t* stored = m_chunks[number / kChunkSize].load(std::memory_order_acquire)[number % kChunkSize];
        quint32 size;
        std::memcpy(&size, stored, sizeof size);
        return QStringView(stored + kPrefix, qsizetype(size));
    }

    // Copies `text` behind its length into the current block (a long text into a block of its own).
    const char16_t* store(QStringView text) {
        const size_t needed = kPrefix + size_t(text.size());
        char16_t* place;
        if (needed > kBlockChars / 8) {
            place = new char16_t[needed];
        } else {
            if (!m_block || m_blockUsed + needed > kBlockChars) {
                m_block = new char16_t[kBlockChars];
                m_blockUsed = 0;
            }
            place = m_block + m_blockUsed;
            m_blockUsed += needed;
        }
        const quint32 size = quint32(text.size());
        std::memcpy(place, &size, sizeof size);
        if (!text.isEmpty())
            std::memcpy(place + kPrefix, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        return place;
    }

    void grow() {
        std::vector<quint32> grown(m_slots.size() * 2, 0);
        for (quint32 number = 0; number < m_size; ++number) {
            size_t slot = qHash(view(number)) & (grown.size() - 1);
            while (grown[slot])
                slot = (slot + 1) & (grown.size() - 1);
            grown[slot] = number + 1;
        }
        m_slots.swap(grown);
    }

    QMutex m_mutex;
    std::vector<quint32> m_slots; // number + 1 of the text hashed there; 0: free
    quint32 m_size = 0;
    char16_t* m_block = nullptr;
    size_t m_blockUsed = 0;
    std::array<std::atomic<const char16_t**>, 4096> m_chunks{};
};

InternTable& table() {
    static InternTable* instance = new InternTable; // lives until the process ends
    return *instance;
}

} // namespace

quint32 HistoryPage::intern(const QString& text) { return table().intern(text); }

QString HistoryPage::interned(quint32 number) { return table().text(number); }

HistoryPage::HistoryPage(QByteArrayView urlUtf8, QByteArrayView titleUtf8, quint32 domain,
                         std::optional<quint32> freebaseMID)
    : m_record(makeRecord(urlUtf8, titleUtf8, domain, freebaseMID)) {}

HistoryPage::HistoryPage(const QString& url, const QString& title, const QString& domain,
                         const std::optional<QString>& freebaseMID)
    : HistoryPage(url.toUtf8(), title.toUtf8(), intern(domain),
                  freebaseMID ? std::optional<quint32>(intern(*freebaseMID)) : std::nullopt) {}

HistoryPage::HistoryPage(const HistoryPage& other) noexcept : m_record(other.m_record) {
    if (m_record)
        PageChunk::of(m_record)->retain();
}

HistoryPage& HistoryPage::operator=(const HistoryPage& other) noexcept {
    HistoryPage copy(other);
    std::swap(m_record, copy.m_record);
    return *this;
}

HistoryPage::~HistoryPage() {
    if (m_record)
        PageChunk::of(m_record)->release();
}

QByteArrayView HistoryPage::urlUtf8() const noexcept {
    return m_record ? QByteArrayView(m_record->text(), m_record->urlSize) : QByteArrayView();
}

QByteArrayView HistoryPage::titleUtf8() const noexcept {
    return m_record ? QByteArrayView(m_record->text() + m_record->urlSize, m_record->titleSize) : QByteArrayView();
}

quint32 HistoryPage::domainNumber() const noexcept { return m_record ? m_record->domain : 0; }

QString HistoryPage::url() const { return QString::fromUtf8(urlUtf8()); }

QString HistoryPage::title() const { return QString::fromUtf8(titleUtf8()); }

QString HistoryPage::domain() const { return interned(domainNumber()); }

std::optional<quint32> HistoryPage::freebaseMIDNumber() const noexcept {
    if (!m_record || !m_record->freebaseMID)
        return std::nullopt;
    return m_record->freebaseMID - 1;
}

std::optional<QString> HistoryPage::freebaseMID() const {
    const std::optional<quint32> number = freebaseMIDNumber();
    return number ? std::optional<QString>(interned(*number)) : std::nullopt;
}

bool operator==(const HistoryPage& a, const HistoryPage& b) noexcept {
    if (a.m_record == b.m_record)
        return true;
    return a.domainNumber() == b.domainNumber() && a.freebaseMIDNumber() == b.freebaseMIDNumber() &&
           a.urlUtf8() == b.urlUtf8() && a.titleUtf8() == b.titleUtf8();
}

size_t qHash(const HistoryPage& page, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, page.urlUtf8());
    seed = combine(seed, page.titleUtf8());
    seed = combine(seed, page.freebaseMIDNumber().value_or(0xffffffffu));
    return combine(seed, page.domainNumber());
}

} // namespace cadrix
