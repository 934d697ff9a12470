#include "backend/BoundedReplyReader.h"

#include <QLocale>
#include <QNetworkReply>

namespace cadrix {

BoundedReplyReader::BoundedReplyReader(QNetworkReply* reply, qint64 maxBytes, Sink sink)
    : QObject(reply), m_reply(reply), m_maxBytes(maxBytes), m_sink(std::move(sink)) {
    // Qt's network thread stops reading from the socket while this much of the body waits here.
    reply->setReadBufferSize(kReadChunkBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &BoundedReplyReader::checkAnnouncedLength);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReplyReader::readAvailable);
}

QString BoundedReplyReader::sizeText(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
}

QString BoundedReplyReader::exceededMessage(qint64 maxBytes) {
    return QStringLiteral("The answer is larger than %1").arg(sizeText(maxBytes));
}

void BoundedReplyReader::checkAnnouncedLength() {
    if (m_stopped || !m_reply)
        return;
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!announced.isValid())
        return;
    if (announced.toLongLong() > m_maxBytes) {
        m_exceeded = true;
        stop();
        return;
    }
    if (!m_sink)
        m_body.reserve(announced.toLongLong());
}

void BoundedReplyReader::readAvailable() {
    while (!m_stopped && m_reply) {
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0)
            return;
        if (available > m_maxBytes - m_bytesRead) {
            m_exceeded = true;
            stop();
            return;
        }
        if (m_sink) {
            const QByteArray chunk = m_reply->read(available);
            m_bytesRead += chunk.size();
            if (!m_sink(chunk)) {
                m_sinkRefused = true;
                stop();
                return;
            }
            continue;
        }
        // Without an announced length, room for the whole cap at once: growing step by step would
        // copy the body each time, the old and the new block both in memory; pages never written
        // cost nothing.
        if (m_body.capacity() < m_bytesRead + available)
            m_body.reserve(m_maxBytes);
        const qsizetype at = m_body.size();
        m_body.resize(at + available);
        const qint64 got = std::max<qint64>(0, m_reply->read(m_body.data() + at, available));
        m_body.resize(at + got);
        m_bytesRead += got;
    }
}

void BoundedReplyReader::stop() {
    m_stopped = true;
    // Aborting ends the reply at once: whoever awaits it may run (and finish) inside this call, so
    // nothing here is touched after it.
    if (QNetworkReply* reply = m_reply)
        reply->abort();
}

} // namespace cadrix
