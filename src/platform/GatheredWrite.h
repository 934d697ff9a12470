#pragma once

#include <QByteArrayView>
#include <memory>
#include <sys/uio.h>
#include <vector>

class QIODevice;

namespace cadrix {

// Writes many pieces of memory to a device as one stream. To an open file, long pieces go straight
// from where they lie and short ones are first copied together (each piece handed to the kernel
// costs it a copy call of its own), many to a system call; to any other device, one write each.
// The pieces must stay where they are until flush() or the put() that fills a batch.
class GatheredWrite {
public:
    explicit GatheredWrite(QIODevice& device);
    // False when a write failed; nothing more is written then.
    bool put(QByteArrayView piece);
    // Writes what is gathered; false when a write failed.
    bool flush();

private:
    QIODevice& m_device;
    int m_handle = -1;
    bool m_failed = false;
    std::vector<iovec> m_pieces;
    // Short pieces copied one after another, until a flush.
    std::unique_ptr<char[]> m_joined;
    qsizetype m_joinedSize = 0;
    // Whether the last piece gathered is the joined text's end, which the next short piece extends.
    bool m_lastJoined = false;
};

} // namespace cadrix
