#pragma once

#include "platform/ProcessingStripManager.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>

namespace cadrix {

// When a generator may ask the model: not for a node set asked about before or still being asked
// about, and not within the cooldown after a run that handed something back. Posts the
// generator's progress strip while any run is under way. Main thread.
class SuggestionGate {
public:
    SuggestionGate(double cooldownSeconds, ProcessingStripManager::Strip strip);

    // Whether a run for the node set `key` may ask now.
    bool admits(const QString& key, const QDateTime& now) const;
    // A run for `key` starts asking.
    void start(const QString& key);
    // The run for `key` has its answer (or its failure): the node set counts as analysed. Returns
    // true when no other run is under way.
    bool finish(const QString& key);
    // A run handed something back: the cooldown starts.
    void delivered(const QDateTime& now) { m_lastDelivery = now; }

    QSet<QString>& analyzedKeys() { return m_analyzed; }
    const QSet<QString>& analyzedKeys() const { return m_analyzed; }
    std::optional<QDateTime> lastDelivery() const { return m_lastDelivery; }

private:
    double m_cooldownSeconds;
    ProcessingStripManager::Strip m_strip;
    QSet<QString> m_analyzed;
    QSet<QString> m_inFlight;
    std::optional<QDateTime> m_lastDelivery;
};

} // namespace cadrix
