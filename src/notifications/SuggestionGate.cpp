/*
 * Tracks node-set keys in two sets and keeps the time of the last delivery. admits refuses during
 * the cooldown, then refuses keys already analysed or in flight. start marks a key in flight and
 * shows the strip, and finish moves the key to analysed, hiding the strip only once nothing
 * remains in flight.
 */
#include "notifications/SuggestionGate.h"

namespace cadrix {

SuggestionGate::SuggestionGate(double cooldownSeconds, ProcessingStripManager::Strip strip)
    : m_cooldownSeconds(cooldownSeconds), m_strip(std::move(strip)) {}

bool SuggestionGate::admits(const QString& key, const QDateTime& now) const {
    // With a 30 s cooldown, a delivery 20 s ago gives 20000 < 30000, so the key is refused.
    if (m_lastDelivery && m_lastDelivery->msecsTo(now) < qint64(m_cooldownSeconds * 1000))
        return false;
    return !m_analyzed.contains(key) && !m_inFlight.contains(key);
}

void SuggestionGate::start(const QString& key) {
    m_inFlight.insert(key);
    ProcessingStripManager::shared().show(m_strip);
}

bool SuggestionGate::finish(const QString& key) {
    m_inFlight.remove(key);
    m_analyzed.insert(key);
    if (!m_inFlight.isEmpty())
        return false;
    ProcessingStripManager::shared().hide(m_strip.id);
    return true;
}

} // namespace cadrix
