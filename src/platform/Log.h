#pragma once

#include <QString>
#include <QStringList>

namespace cadrix {

// Prints one plain line on standard output. Components open their lines with their bracketed tag,
// e.g. "[history] ...". Never pass a token, key or session here.
void logLine(const QString& line);

// Captures every logged line while alive (the lines are still printed). For tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& fragment) const;
    void clear();

private:
    QStringList m_lines;
    LogCapture* m_previous = nullptr;
    friend void logLine(const QString& line);
};

} // namespace cadrix
