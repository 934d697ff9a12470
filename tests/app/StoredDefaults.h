#pragma once

#include "platform/UserDefaults.h"

#include <QStringList>

namespace cadrix::test {

// Writes "key=value" pairs into the shared user defaults; "true" and "false" are stored as Booleans.
inline void storeDefaults(const QStringList& pairs) {
    for (const QString& pair : pairs) {
        const QString key = pair.section('=', 0, 0), value = pair.section('=', 1);
        if (value == QLatin1String("true") || value == QLatin1String("false"))
            UserDefaults::shared().setBool(key, value == QLatin1String("true"));
        else
            UserDefaults::shared().setString(key, value);
    }
}

} // namespace cadrix::test
