#pragma once

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace cadrix::bench {

// Standard output goes to /dev/null while it lives: the services' log lines are part of the work
// measured, not of the report.
class QuietOutput {
public:
    QuietOutput() {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietOutput() {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int m_saved = -1;
};

} // namespace cadrix::bench
