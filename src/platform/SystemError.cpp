/*
 * Wraps strerror_r, whose GNU variant returns the text pointer while the POSIX variant fills the
 * buffer and returns nonzero on failure.
 */
#include "platform/SystemError.h"

#include <string.h>

namespace cadrix {

QString systemErrorText(int errorNumber) {
    char buffer[256] = {};
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return QString::fromLocal8Bit(strerror_r(errorNumber, buffer, sizeof buffer));
#else
    if (strerror_r(errorNumber, buffer, sizeof buffer) != 0)
        return QStringLiteral("Unknown error %1").arg(errorNumber);
    return QString::fromLocal8Bit(buffer);
#endif
}

} // namespace cadrix
