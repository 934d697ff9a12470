#pragma once

#include "ui/Animation.h"
#include "ui/Color.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace cadrix {

// The shared list of progress strips. Background work posts a strip (a pulsing dot, a short
// message, optionally one action button) when it starts and takes it down by id when it ends; views
// show the strips whose id passes their filter. Main thread only.
class ProcessingStripManager : public QObject {
    Q_OBJECT
public:
    // One strip; all fields are set when the strip is made.
    struct Strip {
        QString id;
        QString message;
        Color color;
        std::optional<QString> actionLabel;
        std::function<void()> action;

        // The button is shown only when both a label and an action are present.
        bool hasButton() const { return actionLabel.has_value() && bool(action); }
    };

    // A predicate on strip ids.
    using Filter = std::function<bool(const QString& id)>;

    Q_PROPERTY(QList<cadrix::ProcessingStripManager::Strip> strips READ strips NOTIFY stripsChanged)

    // The process-wide list, created empty on first use and kept until the process ends.
    static ProcessingStripManager& shared();

    explicit ProcessingStripManager(QObject* parent = nullptr);

    // In insertion order; the list may hold two strips with one id (add() does not prevent it).
    QList<Strip> strips() const { return m_strips; }
    // The strips whose id passes the filter, in order.
    QList<Strip> strips(const Filter& filter) const;

    // Appends the strip, with no check for an existing id.
    void add(const Strip& strip);
    // Removes every strip with exactly this id; observers are notified even when none matched.
    void remove(const QString& id);

    // How posters put up a strip: the first strip with the same id is replaced in place (same
    // position, no animation); otherwise the strip is appended as an animated change.
    void show(const Strip& strip);
    // How posters take a strip down: remove(id) as an animated change.
    void hide(const QString& id);

    // The animation of show() and hide(): ease-in-out, 0.2 seconds.
    static Animation changeAnimation() { return Animation::easeInOut(0.2); }

signals:
    void stripsAboutToChange();
    // After every change; `animation` is set when the change is animated (show, hide).
    void stripsChanged(const std::optional<cadrix::Animation>& animation);

private:
    void append(const Strip& strip, const std::optional<Animation>& animation);
    void removeAll(const QString& id, const std::optional<Animation>& animation);

    QList<Strip> m_strips;
};

} // namespace cadrix

Q_DECLARE_METATYPE(cadrix::ProcessingStripManager::Strip)
