#pragma once

#include "history/BrowserHistoryError.h"
#include "models/BrowserKind.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace cadrix {

class KeptHistoryCopy;

// What a history load needs of the machine. current() describes the real one; tests and the
// benchmark point it at fake home folders and clocks.
struct HistoryLoadEnvironment {
    using CopyFile = std::function<std::optional<BrowserHistoryError>(const QString& source, const QString& destination,
                                                                      BrowserKind browser)>;

    QString homeFolder;      // the user's home folder from the user database
    QString temporaryFolder; // where each load makes its private copy folder
    // Where the copy kept between loads lives: the application's private cache folder, made 0700
    // (it holds the user's whole history for the whole run). Empty: the temporary folder (tests).
    QString keptCopyFolder;
    std::function<bool(BrowserKind)> isInstalled;
    // Whether a missing history file of an installed browser means the file is hidden from us (on
    // macOS, by the privacy protection that Full Disk Access lifts). On Linux it is simply missing.
    bool missingFileMeansNoAccess = false;
    QDateTime now;     // the moment of the load; invalid means the current time
    CopyFile copyFile; // copies the database and its side files
    // The copy a loader keeps between its loads, brought up to date in place; none to copy the
    // database into a folder of its own at each load.
    std::shared_ptr<KeptHistoryCopy> keptCopy;

    static HistoryLoadEnvironment current();
};

} // namespace cadrix
