#include "platform/ProcessingStripManager.h"

namespace cadrix {

ProcessingStripManager& ProcessingStripManager::shared() {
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

void ProcessingStripManager::add(const Strip& strip) { append(strip, std::nullopt); }

void ProcessingStripManager::remove(const QString& id) { removeAll(id, std::nullopt); }

void ProcessingStripManager::show(const Strip& strip) {
    for (auto& existing : m_strips) {
        if (existing.id == strip.id) {
            emit stripsAboutToChange();
            existing = strip;
            emit stripsChanged(std::nullopt);
            return;
        }
    }
    append(strip, changeAnimation());
}

void ProcessingStripManager::hide(const QString& id) { removeAll(id, changeAnimation()); }

void ProcessingStripManager::append(const Strip& strip, const std::optional<Animation>& animation) {
    emit stripsAboutToChange();
    m_strips.append(strip);
    emit stripsChanged(animation);
}

void ProcessingStripManager::removeAll(const QString& id, const std::optional<Animation>& animation) {
    emit stripsAboutToChange();
    m_strips.removeIf([&id](const Strip& s) { return s.id == id; });
    emit stripsChanged(animation);
}

} // namespace cadrix
