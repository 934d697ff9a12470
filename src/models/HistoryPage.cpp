#include "models/HistoryPage.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QAtomicInt>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace cadrix {

struct HistoryPage::Block {
    QAtomicInt ref;
    quint32 urlSize;
    quint32 titleSize;
    quint32 domain;
    quint32 freebaseMID; // 0: none; otherwise the interned number + 1
    char text[1];        // url, then title; not terminated

    static Block* make(QByteArrayView url, QByteArrayView title, quint32 domain, std::optional<quint32> mid) {
        const size_t bytes = offsetof(Block, text) + size_t(url.size()) + size_t(title.size());
        void* memory = ::operator new(std::max(bytes, sizeof(Block)));
        Block* block = new (memory)
            Block{QAtomicInt(1), quint32(url.size()), quint32(title.size()), domain, mid ? *mid + 1 : 0, {}};
        if (!url.isEmpty())
            std::memcpy(block->text, url.data(), size_t(url.size()));
        if (!title.isEmpty())
            std::memcpy(block->text + url.size(), title.data(), size_t(title.size()));
        return block;
    }
    void release() {
        if (!ref.deref()) {
            this->~Block();
            ::operator delete(this);
        }
    }
};

namespace {

// The process-wide short texts. Numbers are handed out under the lock; a text never moves once
// stored (fixed chunks), so reading a number's text needs no lock.
class InternTable {
public:
    InternTable() { intern(QString()); }

    quint32 intern(const QString& text) {
        QMutexLocker lock(&m_mutex);
        if (const auto it = m_numbers.constFind(text); it != m_numbers.constEnd())
            return *it;
        const quint32 number = m_size;
        const size_t chunk = number / kChunkSize;
        Q_ASSERT(chunk < m_chunks.size());
        if (!m_chunks[chunk].load(std::memory_order_relaxed))
            m_chunks[chunk].store(new QString[kChunkSize], std::memory_order_release);
        m_chunks[chunk].load(std::memory_order_relaxed)[number % kChunkSize] = text;
        m_numbers.insert(text, number);
        m_size = number + 1;
        return number;
    }

    const QString& text(quint32 number) const {
        return m_chunks[number / kChunkSize].load(std::memory_order_acquire)[number % kChunkSize];
    }

private:
    static constexpr quint32 kChunkSize = 4096;
    QMutex m_mutex;
    QHash<QString, quint32> m_numbers;
    quint32 m_size = 0;
    std::array<std::atomic<QString*>, 4096> m_chunks{};
};

InternTable& table() {
    static InternTable* instance = new InternTable; // lives until the process ends
    return *instance;
}

} // namespace

quint32 HistoryPage::intern(const QString& text) { return table().intern(text); }

const QString& HistoryPage::interned(quint32 number) { return table().text(number); }

HistoryPage::HistoryPage(QByteArrayView urlUtf8, QByteArrayView titleUtf8, quint32 domain,
                         std::optional<quint32> freebaseMID)
    : m_block(Block::make(urlUtf8, titleUtf8, domain, freebaseMID)) {}

HistoryPage::HistoryPage(const QString& url, const QString& title, const QString& domain,
                         const std::optional<QString>& freebaseMID)
    : HistoryPage(url.toUtf8(), title.toUtf8(), intern(domain),
                  freebaseMID ? std::optional<quint32>(intern(*freebaseMID)) : std::nullopt) {}

HistoryPage::HistoryPage(const HistoryPage& other) noexcept : m_block(other.m_block) {
    if (m_block)
        m_block->ref.ref();
}

HistoryPage& HistoryPage::operator=(const HistoryPage& other) noexcept {
    HistoryPage copy(other);
    std::swap(m_block, copy.m_block);
    return *this;
}

HistoryPage::~HistoryPage() {
    if (m_block)
        m_block->release();
}

QByteArrayView HistoryPage::urlUtf8() const noexcept {
    return m_block ? QByteArrayView(m_block->text, m_block->urlSize) : QByteArrayView();
}

QByteArrayView HistoryPage::titleUtf8() const noexcept {
    return m_block ? QByteArrayView(m_block->text + m_block->urlSize, m_block->titleSize) : QByteArrayView();
}

quint32 HistoryPage::domainNumber() const noexcept { return m_block ? m_block->domain : 0; }

QString HistoryPage::url() const { return QString::fromUtf8(urlUtf8()); }

QString HistoryPage::title() const { return QString::fromUtf8(titleUtf8()); }

QString HistoryPage::domain() const { return interned(domainNumber()); }

std::optional<quint32> HistoryPage::freebaseMIDNumber() const noexcept {
    if (!m_block || !m_block->freebaseMID)
        return std::nullopt;
    return m_block->freebaseMID - 1;
}

std::optional<QString> HistoryPage::freebaseMID() const {
    const std::optional<quint32> number = freebaseMIDNumber();
    return number ? std::optional<QString>(interned(*number)) : std::nullopt;
}

bool operator==(const HistoryPage& a, const HistoryPage& b) noexcept {
    if (a.m_block == b.m_block)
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
