#pragma once

#include <QString>

namespace cadrix {

// A setting with a build-time default that an environment variable of the same name overrides
// (trimmed; a variable that is set but empty overrides with the empty text).
QString buildSetting(const char* environmentName, const char* buildDefault);

} // namespace cadrix
