/*
 * Holds one process-wide list of progress strips and brackets each change with stripsAboutToChange
 * and stripsChanged. add and remove are unanimated; show and hide are animated, except that show
 * of an id already listed replaces that strip in place without animation.
 */
#include "platform/ProcessingStripManager.h"

namespace cadrix {

ProcessingStripManager& ProcessingStripManager::shared() {
    // Never deleted, so the list outlives every view and poster that uses it.
    static ProcessingStripManager* manager = new ProcessingStripManager;
    return *manager;
}

ProcessingStripManager::ProcessingStripManager(QObject* parent) : QObject(parent) {}

QList<ProcessingStripManager::Strip> ProcessingStripManager::strips(const Filter& filter) const {
    QList<Strip> kept;
    for (const auto& strip : m_strips)
        if (filter(strip.id))
            kept << strip;
    return kept;
}

void ProcessingStripManager::add(const Strip& strip) { append(strip, false); }

void ProcessingStripManager::remove(const QString& id) { removeAll(id, false); }

void ProcessingStripManager::show(const Strip& strip) {
    for (auto& existing : m_strips) {
        if (existing.id == strip.id) {
            // Only the first strip with this id is replaced; later duplicates left by add() stay
            // as they were.
            emit stripsAboutToChange();
            existing = strip;
            emit stripsChanged(false);
            return;
        }
    }
    append(strip, true);
}

void ProcessingStripManager::hide(const QString& id) { removeAll(id, true); }

void ProcessingStripManager::append(const Strip& strip, bool animated) {
    emit stripsAboutToChange();
    m_strips.append(strip);
    emit stripsChanged(animated);
}

void ProcessingStripManager::removeAll(const QString& id, bool animated) {
    emit stripsAboutToChange();
    // Every strip with the id goes in this one change, between a single pair of signals.
    m_strips.removeIf([&id](const Strip& s) { return s.id == id; });
    emit stripsChanged(animated);
}

} // namespace cadrix
