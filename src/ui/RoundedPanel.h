#pragma once

#include "ui/Color.h"

#include <QWidget>
#include <optional>

namespace cadrix {

// A filled rounded rectangle behind the widget's children (a group box, a chip, a bar); a radius
// below zero makes a capsule, and an ellipse draws a dot. Optionally outlined inside its edge.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal capsule = -1.0;
    static constexpr qreal ellipse = -2.0;

    RoundedPanel(const Color& fill, qreal radius, QWidget* parent = nullptr);

    // A line inside the edge.
    void setOutline(const Color& color, qreal width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Color m_fill;
    qreal m_radius;
    std::optional<Color> m_outline;
    qreal m_outlineWidth = 0.0;
};

} // namespace cadrix
