#include "platform/UserHome.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace cadrix {

QString userHomeFolder() {
#ifndef Q_OS_MACOS
    // On Linux every program takes its home from $HOME when it is set (the user database only
    // matters to step out of an application sandbox, which Linux does not have).
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
#endif
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir)
        return {};
    return QString::fromLocal8Bit(result->pw_dir);
}

} // namespace cadrix
