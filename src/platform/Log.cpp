/*
 * Writes each log line to standard output under one mutex and appends it to every live LogCapture.
 * The captures form a stack linked through m_previous, with the newest on top.
 */
#include "platform/Log.h"

#include <QMutex>
#include <cstdio>

namespace cadrix {

namespace {
QMutex& logMutex() {
    static QMutex mutex;
    return mutex;
}
LogCapture*& activeCapture() {
    static LogCapture* capture = nullptr;
    return capture;
}
} // namespace

void logLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    // The mutex keeps lines from different threads whole and guards the capture chain.
    QMutexLocker lock(&logMutex());
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // Each capture in the chain gets the line, so nested captures all see it.
    for (LogCapture* c = activeCapture(); c; c = c->m_previous)
        c->m_lines.append(line);
}

LogCapture::LogCapture() {
    QMutexLocker lock(&logMutex());
    m_previous = activeCapture();
    activeCapture() = this;
}

LogCapture::~LogCapture() {
    QMutexLocker lock(&logMutex());
    if (activeCapture() == this)
        activeCapture() = m_previous;
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&logMutex());
    return m_lines;
}

bool LogCapture::contains(const QString& fragment) const {
    const QStringList all = lines();
    for (const QString& l : all)
        if (l.contains(fragment))
            return true;
    return false;
}

void LogCapture::clear() {
    QMutexLocker lock(&logMutex());
    m_lines.clear();
}

} // namespace cadrix
