#include "platform/GatheredWrite.h"

#include <QFileDevice>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace cadrix {

namespace {
constexpr size_t kPiecesPerCall = IOV_MAX;
// Below this a piece is copied into the joined text rather than handed on where it lies.
constexpr qsizetype kShortPiece = 8192;
constexpr qsizetype kJoinedRoom = 256 * 1024;
} // namespace

GatheredWrite::GatheredWrite(QIODevice& device) : m_device(device) {
    // A file's own buffer holds nothing by the time the pieces go to its handle; a file that
    // cannot be flushed is written through the device, which tells the failure.
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (file && file->isWritable() && !file->isTextModeEnabled() && file->handle() >= 0 && file->flush()) {
        m_handle = file->handle();
        m_pieces.reserve(kPiecesPerCall);
        m_joined = std::make_unique_for_overwrite<char[]>(size_t(kJoinedRoom));
    }
}

bool GatheredWrite::put(QByteArrayView piece) {
    if (m_failed)
        return false;
    if (piece.isEmpty())
        return true;
    if (m_handle < 0) {
        m_failed = m_device.write(piece.data(), piece.size()) != piece.size();
        return !m_failed;
    }
    if (piece.size() >= kShortPiece) {
        m_pieces.push_back(iovec{const_cast<char*>(piece.data()), size_t(piece.size())});
        m_lastJoined = false;
    } else {
        if (m_joinedSize + piece.size() > kJoinedRoom && !flush())
            return false;
        char* const at = m_joined.get() + m_joinedSize;
        std::memcpy(at, piece.data(), size_t(piece.size()));
        m_joinedSize += piece.size();
        if (m_lastJoined)
            m_pieces.back().iov_len += size_t(piece.size()); // goes on from the last short piece
        else
            m_pieces.push_back(iovec{at, size_t(piece.size())});
        m_lastJoined = true;
    }
    return m_pieces.size() < kPiecesPerCall || flush();
}

bool GatheredWrite::flush() {
    if (m_failed)
        return false;
    iovec* next = m_pieces.data();
    iovec* const end = next + m_pieces.size();
    while (next != end) {
        const ssize_t written = ::writev(m_handle, next, int(end - next));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_failed = true;
            break;
        }
        // A short write: go on from where it stopped.
        size_t left = size_t(written);
        while (next != end && left >= next->iov_len)
            left -= (next++)->iov_len;
        if (next != end) {
            next->iov_base = static_cast<char*>(next->iov_base) + left;
            next->iov_len -= left;
        }
    }
    m_pieces.clear();
    m_joinedSize = 0;
    m_lastJoined = false;
    return !m_failed;
}

} // namespace cadrix
