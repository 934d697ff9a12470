#pragma once

#include <QDir>
#include <QFile>
#include <QString>

namespace cadrix::test {

// Makes Firefox the one installed browser of this process: a desktop entry in the private data
// folder `dataPath`, which becomes the only XDG data folder, and no executables on the PATH.
inline bool installOnlyFirefox(const QString& dataPath) {
    QDir(dataPath).mkpath("applications");
    QFile entry(QDir(dataPath).filePath("applications/firefox.desktop"));
    if (!entry.open(QIODevice::WriteOnly))
        return false;
    qputenv("XDG_DATA_HOME", dataPath.toUtf8());
    qputenv("XDG_DATA_DIRS", dataPath.toUtf8());
    qputenv("PATH", "");
    return true;
}

} // namespace cadrix::test
