#pragma once

#include <QByteArrayView>

class QIODevice;

namespace cadrix {

// Writes many pieces of memory to a device as one stream. To an open file the pieces are joined
// into 1 MB blocks, each one write to the file's handle (a cache file is thousands of short
// members: one write a member would cost far more in calls than in bytes). The blocks go through
// the page cache, so a file just saved is still warm when it is read again. To any other device,
// one write a piece.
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
    bool writeJoined();

    QIODevice& m_device;
    int m_handle = -1;
    bool m_failed = false;
    char* m_joined = nullptr;
    qsizetype m_joinedSize = 0;
};

} // namespace cadrix
