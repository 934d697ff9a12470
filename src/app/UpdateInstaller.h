#pragma once

#include <QString>
#include <optional>

namespace cadrix {

// The last step of an update, kept apart so that tests install into a temporary folder: where a
// download is staged, how a verified download replaces the application, and how the application
// starts again.
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;

    // Where the download is written while it arrives (beside the file it will replace). The updater
    // creates it there exclusively; when something other than a regular file already holds the
    // name, it uses a fresh name beside it, which install() is then given.
    virtual QString stagingPath() const = 0;
    // Puts the verified staged file in place of the application; the error's description on failure.
    virtual std::optional<QString> install(const QString& stagedPath) = 0;
    // Starts the installed application anew and ends this process.
    virtual void relaunch() = 0;
};

} // namespace cadrix
