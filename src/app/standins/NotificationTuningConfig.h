#pragma once

#include "platform/UserDefaults.h"

#include <QObject>

namespace cadrix {

// Stand-in until the notification tuning arrives: the one value the graph build reads, from the
// same user-defaults key the settings will write.
class NotificationTuningConfig : public QObject {
    Q_OBJECT
public:
    static NotificationTuningConfig& shared() {
        static NotificationTuningConfig* config = new NotificationTuningConfig;
        return *config;
    }

    double sessionWindowMinutes() const {
        return UserDefaults::shared().doubleValue(QStringLiteral("tuning_sessionWindowMinutes"), 30.0);
    }
};

} // namespace cadrix
