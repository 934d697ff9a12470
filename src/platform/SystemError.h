#pragma once

#include <QString>

namespace cadrix {

// The system's text for an error number ("No such file or directory" for ENOENT). Thread-safe.
QString systemErrorText(int errorNumber);

} // namespace cadrix
