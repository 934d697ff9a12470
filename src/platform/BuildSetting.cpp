/*
 * Resolves a setting: a set environment variable wins even when empty, otherwise the build
 * default; both trimmed.
 */
#include "platform/BuildSetting.h"

#include <QtGlobal>

namespace cadrix {

QString buildSetting(const char* environmentName, const char* buildDefault) {
    if (qEnvironmentVariableIsSet(environmentName))
        return qEnvironmentVariable(environmentName).trimmed();
    return QString::fromUtf8(buildDefault).trimmed();
}

} // namespace cadrix
