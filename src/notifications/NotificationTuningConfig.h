#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>

namespace cadrix {

class UserDefaults;

// The scoring parameters of the insight and to-do generators, each kept in the user-defaults store
// under "tuning_" plus its name and written there at once when set. A key not yet in the store
// reads as its default. Values are read from the store on every access, so a write from anywhere
// is seen at once; changed() fires for every write of a "tuning_" key to the store.
class NotificationTuningConfig : public QObject {
    Q_OBJECT
public:
    // The double-precision parameters, in store order; grokScoreThreshold (an integer) comes last.
    enum Parameter {
        sessionWeight,
        sameDayWeight,
        prevDayWeight,
        sevenDayWeight,
        depthMultiplier,
        depthCap,
        connectivityMultiplier,
        connectivityCap,
        breadthMultiplier,
        breadthCap,
        velocityMultiplier,
        velocityCap,
        sessionWindowMinutes,
        nodeWeightThreshold,
    };
    static constexpr int parameterCount = nodeWeightThreshold + 1;
    static constexpr int defaultGrokScoreThreshold = 7;

    // The process-wide configuration over UserDefaults::shared(); when the shared store is replaced
    // (tests), it follows the new store on its next use.
    static NotificationTuningConfig& shared();

    explicit NotificationTuningConfig(UserDefaults& defaults, QObject* parent = nullptr);

    static QString name(Parameter parameter);
    // "tuning_" plus the name.
    static QString key(Parameter parameter);
    static QString grokScoreThresholdKey();
    static double defaultValue(Parameter parameter);

    // The values as they stand now, for work that runs off the main thread.
    struct Values {
        std::array<double, parameterCount> parameters{};
        qint64 grokScoreThreshold = defaultGrokScoreThreshold;
        double value(Parameter parameter) const { return parameters[size_t(parameter)]; }
    };
    Values values() const;

    double value(Parameter parameter) const;
    void setValue(Parameter parameter, double value);

    qint64 grokScoreThreshold() const;
    void setGrokScoreThreshold(qint64 value);

    // Writes the fifteen defaults back into the store, in order.
    void resetToDefaults();

signals:
    void changed();

private:
    void follow(UserDefaults& defaults);

    QPointer<UserDefaults> m_defaults;
    QMetaObject::Connection m_connection;
};

} // namespace cadrix
