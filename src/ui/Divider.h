#pragma once

#include "ui/Color.h"

#include <QWidget>
#include <optional>

namespace cadrix {

// A divider: a one-point line in the separator colour, across its container (horizontal) or along
// it (vertical), optionally over a background colour of its own.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    void setColor(const Color& color);
    void setBackground(const Color& color);

    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Color m_color = SystemColor::separator;
    std::optional<Color> m_background;
};

} // namespace cadrix
