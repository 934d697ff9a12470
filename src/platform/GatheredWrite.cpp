#include "platform/GatheredWrite.h"

#include <QFileDevice>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <vector>
#include <unistd.h>

namespace cadrix {

namespace {
// Writes past the cache start, end and are as long as whole blocks of this size, from memory
// aligned to it.
constexpr qsizetype kBlock = 4096;
constexpr qsizetype kJoinedRoom = 256 * kBlock;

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
        return static_cast<char*>(std::aligned_alloc(size_t(kBlock), size_t(kJoinedRoom)));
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

// Writes all `size` bytes at the file's position (EINTR and short writes go on); `written` tells
// how many went.
bool writeAll(int handle, const char* bytes, qsizetype size, qsizetype& written) {
    written = 0;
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
    if (!m_joined)
        return;
    m_handle = file->handle();
    const int flags = ::fcntl(m_handle, F_GETFL);
    const off_t at = ::lseek(m_handle, 0, SEEK_CUR);
    m_direct = flags != -1 && at >= 0 && at % kBlock == 0 && ::fcntl(m_handle, F_SETFL, flags | O_DIRECT) == 0;
}

GatheredWrite::~GatheredWrite() {
    if (m_direct)
        stopDirect();
    joinedTexts().giveBack(m_joined);
}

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
        if (m_joinedSize == kJoinedRoom && !writeJoined(false))
            return false;
    }
    return true;
}

bool GatheredWrite::flush() {
    if (m_failed)
        return false;
    return m_handle < 0 || writeJoined(true);
}

bool GatheredWrite::writeJoined(bool all) {
    const qsizetype bytes = m_direct ? m_joinedSize / kBlock * kBlock : m_joinedSize;
    qsizetype written = 0;
    if (bytes > 0 && !writeAll(m_handle, m_joined, bytes, written)) {
        // A file system that took the flag yet refuses such writes: through the cache then.
        if (m_direct && errno == EINVAL && written == 0 && stopDirect())
            return writeJoined(all);
        m_failed = true;
        return false;
    }
    m_joinedSize -= bytes;
    std::memmove(m_joined, m_joined + bytes, size_t(m_joinedSize));
    if (!all || m_joinedSize == 0)
        return true;
    // The end of the file, short of a block, through the cache.
    if (!stopDirect()) {
        m_failed = true;
        return false;
    }
    return writeJoined(true);
}

bool GatheredWrite::stopDirect() {
    const int flags = ::fcntl(m_handle, F_GETFL);
    if (flags == -1 || ::fcntl(m_handle, F_SETFL, flags & ~O_DIRECT) != 0)
        return false;
    m_direct = false;
    return true;
}

} // namespace cadrix
