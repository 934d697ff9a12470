#pragma once

#include "ui/Color.h"

#include <QLabel>

namespace cadrix {

// A text in a colour of the theme. On one line it is shortened with an ellipsis when space runs out
// (at the end by default); with word wrap it flows onto further lines at its natural height.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(const QString& text = {}, QWidget* parent = nullptr);
    Label(const QString& text, const QFont& font, const Color& color, QWidget* parent = nullptr);

    void setColor(const Color& color);
    Color color() const { return m_color; }

    // Qt::ElideNone lets the text claim its full width.
    void setElideMode(Qt::TextElideMode mode);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool elides() const;
    void applyColor();

    Color m_color = SystemColor::label;
    Qt::TextElideMode m_elide = Qt::ElideRight;
};

} // namespace cadrix
