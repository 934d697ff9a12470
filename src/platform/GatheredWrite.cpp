#include "platform/GatheredWrite.h"

#include <QFileDevice>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#include <unistd.h>

namespace cadrix {

namespace {
constexpr qsizetype kJoinedRoom = qsizetype(1) << 20;

// The joined texts of the saves that ended, kept for the next ones: a fresh one is a megabyte of
// memory to touch for the first time, page by page, on every save.
class JoinedTexts {
public:
    ~JoinedTexts() {
        for (char* text : m_free)
            std::free(text);
    }
    char* take() {
        {
            std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                char* const text = m_free.back();
                m_free.pop_back();
                return text;
            }
        }
        return static_cast<char*>(std::malloc(size_t(kJoinedRoom)));
    }
    void giveBack(char* text) {
        if (!text)
            return;
        std::lock_guard lock(m_mutex);
        if (m_free.size() < kKept)
            m_free.push_back(text);
        else
            std::free(text);
    }

private:
    // As many as the cache files a build saves at once.
    static constexpr size_t kKept = 4;
    std::mutex m_mutex;
    std::vector<char*> m_free;
};

JoinedTexts& joinedTexts() {
    static JoinedTexts texts;
    return texts;
}

// Writes all `size` bytes at the file's position (EINTR and short writes go on).
bool writeAll(int handle, const char* bytes, qsizetype size) {
    qsizetype written = 0;
    while (written < size) {
        const ssize_t n = ::write(handle, bytes + written, size_t(size - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += n;
    }
    return true;
}
} // namespace

GatheredWrite::GatheredWrite(QIODevice& device) : m_device(device) {
    // A file's own buffer holds nothing by the time the blocks go to its handle; a file that
    // cannot be flushed is written through the device, which tells the failure.
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (!file || !file->isWritable() || file->isTextModeEnabled() || file->handle() < 0 || !file->flush())
        return;
    m_joined = joinedTexts().take();
    if (m_joined)
        m_handle = file->handle();
}

GatheredWrite::~GatheredWrite() { joinedTexts().giveBack(m_joined); }

bool GatheredWrite::put(QByteArrayView piece) {
    if (m_failed)
        return false;
    if (m_handle < 0) {
        m_failed = !piece.isEmpty() && m_device.write(piece.data(), piece.size()) != piece.size();
        return !m_failed;
    }
    while (!piece.isEmpty()) {
        const qsizetype taken = std::min(piece.size(), kJoinedRoom - m_joinedSize);
        std::memcpy(m_joined + m_joinedSize, piece.data(), size_t(taken));
        m_joinedSize += taken;
        piece = piece.sliced(taken);
        if (m_joinedSize == kJoinedRoom && !writeJoined())
            return false;
    }
    return true;
}

bool GatheredWrite::flush() {
    if (m_failed)
        return false;
    return m_handle < 0 || writeJoined();
}

bool GatheredWrite::writeJoined() {
    if (m_joinedSize > 0 && !writeAll(m_handle, m_joined, m_joinedSize)) {
        m_failed = true;
        return false;
    }
    m_joinedSize = 0;
    return true;
}

} // namespace cadrix
