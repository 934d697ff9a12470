#pragma once

#include "platform/ProcessingStripManager.h"
#include "ui/Color.h"

#include <QPointer>
#include "ui/AnimatedValue.h"
#include <QWidget>
#include <functional>
#include <optional>

namespace cadrix {

class Button;
class Label;

// One progress strip: a pulsing dot of the strip's colour, the message in small monospaced type,
// and, when both a label and an action are given, one small button at the right-hand end; on the
// window background.
class ProcessingStripView : public QWidget {
    Q_OBJECT
public:
    ProcessingStripView(const QString& message, const Color& color, const std::optional<QString>& actionLabel,
                        std::function<void()> action, QWidget* parent = nullptr);

    // Shows another strip in this place (the pulse goes on).
    void setContent(const QString& message, const Color& color, const std::optional<QString>& actionLabel,
                    std::function<void()> action);

    // The colour of a strip's dot: the theme's shade of its tone.
    static Color dotColor(ProcessingStripManager::Tone tone);

    QString message() const;
    Color color() const { return m_color; }
    // The action button, or nullptr when the strip has none.
    Button* button() const { return m_hasButton ? m_button : nullptr; }
    // Opacity of the dot: 1.0 while hidden, pulsing between 1.0 and 0.2 while shown.
    qreal pulseOpacity() const { return m_pulseOpacity; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setPulseOpacity(qreal opacity);

    QWidget* m_dot = nullptr;
    Label* m_message = nullptr;
    Button* m_button = nullptr;
    Color m_color;
    std::function<void()> m_action;
    bool m_hasButton = false;
    qreal m_pulseOpacity = 1.0;
    QPointer<AnimatedValue> m_pulse;
};

} // namespace cadrix
