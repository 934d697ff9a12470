#pragma once

#include <QByteArrayView>

class QIODevice;

namespace cadrix {

// Writes many pieces of memory to a device as one stream. To an open file the pieces are joined
// into large blocks, each one write, that go to the disk without passing through the page cache:
// a cache file is written whole and read back only at the next start, and every page of cache
// memory a fresh copy of the file would take is costly to get. Where the file system refuses
// that, the same blocks go through the cache. To any other device, one write a piece.
class GatheredWrite {
public:
    explicit GatheredWrite(QIODevice& device);
    ~GatheredWrite();
    GatheredWrite(const GatheredWrite&) = delete;
    GatheredWrite& operator=(const GatheredWrite&) = delete;
    // False when a write failed; nothing more is written then.
    bool put(QByteArrayView piece);
    // Writes what is gathered; false when a write failed.
    bool flush();

private:
    // Writes the joined text: its whole blocks, or all of it with `all`.
    bool writeJoined(bool all);
    bool stopDirect();

    QIODevice& m_device;
    int m_handle = -1;
    bool m_direct = false;
    bool m_failed = false;
    char* m_joined = nullptr;
    qsizetype m_joinedSize = 0;
};

} // namespace cadrix
