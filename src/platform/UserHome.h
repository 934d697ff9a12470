#pragma once

#include <QString>

namespace cadrix {

// The user's home folder: on Linux $HOME when it is set; otherwise (and always on macOS) the home
// folder of the current user's entry in the system's user database. Empty when neither names one.
QString userHomeFolder();

} // namespace cadrix
