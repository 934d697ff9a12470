/*
 * Backs each scoring parameter with a user-defaults key. A table indexed by Parameter holds each
 * name and default; key() prefixes the name, value() reads the store with the default as fallback,
 * and values() copies every parameter plus the integer threshold into one snapshot. The config
 * holds a guarded pointer to the store it follows and one connection to that store's changed
 * signal, which it re-emits as changed() for prefixed keys only.
 */
#include "notifications/NotificationTuningConfig.h"

#include "platform/UserDefaults.h"

#include <array>

namespace cadrix {

namespace {
struct ParameterInfo {
    const char* name;
    double defaultValue;
};

// Indexed directly by Parameter, so the entries must stay in enum order.
constexpr std::array<ParameterInfo, NotificationTuningConfig::parameterCount> parameters{{
    {"sessionWeight", 0.1},
    {"sameDayWeight", 0.1},
    {"prevDayWeight", 0.2},
    {"sevenDayWeight", 0.6},
    {"depthMultiplier", 0.15},
    {"depthCap", 2.0},
    {"connectivityMultiplier", 0.3},
    {"connectivityCap", 3.0},
    {"breadthMultiplier", 0.15},
    {"breadthCap", 2.0},
    {"velocityMultiplier", 2.0},
    {"velocityCap", 2.0},
    {"sessionWindowMinutes", 30.0},
    {"nodeWeightThreshold", 3.0},
}};

const QString tuningPrefix = QStringLiteral("tuning_");
} // namespace

// Allocated once and never deleted. Each call compares the followed store with the current shared
// one and re-follows when they differ.
NotificationTuningConfig& NotificationTuningConfig::shared() {
    static auto* config = new NotificationTuningConfig(UserDefaults::shared());
    UserDefaults& current = UserDefaults::shared();
    if (config->m_defaults != &current)
        config->follow(current);
    return *config;
}

NotificationTuningConfig::NotificationTuningConfig(UserDefaults& defaults, QObject* parent) : QObject(parent) {
    follow(defaults);
}

// The old connection is dropped first, so a replaced store no longer triggers changed().
void NotificationTuningConfig::follow(UserDefaults& defaults) {
    disconnect(m_connection);
    m_defaults = &defaults;
    m_connection = connect(&defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key.startsWith(tuningPrefix))
            emit changed();
    });
}

QString NotificationTuningConfig::name(Parameter parameter) { return QString::fromLatin1(parameters[parameter].name); }

QString NotificationTuningConfig::key(Parameter parameter) { return tuningPrefix + name(parameter); }

QString NotificationTuningConfig::grokScoreThresholdKey() { return tuningPrefix + QStringLiteral("grokScoreThreshold"); }

double NotificationTuningConfig::defaultValue(Parameter parameter) { return parameters[parameter].defaultValue; }

// m_defaults is a QPointer and becomes null when the store is destroyed, after which reads return
// the defaults.
double NotificationTuningConfig::value(Parameter parameter) const {
    if (!m_defaults)
        return defaultValue(parameter);
    return m_defaults->doubleValue(key(parameter), defaultValue(parameter));
}

// Each parameter is read from the store separately, in enum order.
NotificationTuningConfig::Values NotificationTuningConfig::values() const {
    Values values;
    for (int i = 0; i < parameterCount; ++i)
        values.parameters[size_t(i)] = value(Parameter(i));
    values.grokScoreThreshold = grokScoreThreshold();
    return values;
}

// Without a store, the write is dropped.
void NotificationTuningConfig::setValue(Parameter parameter, double value) {
    if (m_defaults)
        m_defaults->setDouble(key(parameter), value);
}

qint64 NotificationTuningConfig::grokScoreThreshold() const {
    if (!m_defaults)
        return defaultGrokScoreThreshold;
    return m_defaults->intValue(grokScoreThresholdKey(), defaultGrokScoreThreshold);
}

void NotificationTuningConfig::setGrokScoreThreshold(qint64 value) {
    if (m_defaults)
        m_defaults->setInt(grokScoreThresholdKey(), value);
}

// Each parameter is written as a separate store write, so listeners may receive one changed() per
// key.
void NotificationTuningConfig::resetToDefaults() {
    for (int i = 0; i < parameterCount; ++i)
        setValue(Parameter(i), defaultValue(Parameter(i)));
    setGrokScoreThreshold(defaultGrokScoreThreshold);
}

} // namespace cadrix
