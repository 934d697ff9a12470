#pragma once

#include <QUrl>

namespace cadrix {

// What the updater asks of the application besides the user interface.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;

    // The appcast to read; an empty URL makes the check fail.
    virtual QUrl feedURL() = 0;
};

} // namespace cadrix
