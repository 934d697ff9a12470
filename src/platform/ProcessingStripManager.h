#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace cadrix {

// The shared list of progress strips. Background work posts a strip (a pulsing dot, a short
// message, optionally one action button) when it starts and takes it down by id when it ends; views
// show the strips whose id passes their filter, and choose the dot's shade of each tone and the
// motion of a change. Main thread only.
class ProcessingStripManager : public QObject {
    Q_OBJECT
public:
    // The hue of a strip's dot, one of the named colours of the system.
    enum class Tone { yellow, red, indigo, orange, blue, purple };

    // One strip; all fields are set when the strip is made.
    struct Strip {
        QString id;
        QString message;
        Tone tone = Tone::yellow;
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

signals:
    void stripsAboutToChange();
    // After every change; `animated` for the changes that views animate (show, hide).
    void stripsChanged(bool animated);

private:
    void append(const Strip& strip, bool animated);
    void removeAll(const QString& id, bool animated);

    QList<Strip> m_strips;
};

} // namespace cadrix

Q_DECLARE_METATYPE(cadrix::ProcessingStripManager::Strip)
