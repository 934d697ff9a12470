#pragma once

#include <QString>

namespace cadrix {

// The home folder of the current user's entry in the system's user database (not $HOME). Empty
// when the user has no entry or the entry names no home folder.
QString userHomeFolder();

} // namespace cadrix
