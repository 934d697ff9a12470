#pragma once

#include "ui/Color.h"
#include "ui/Fonts.h"
#include "ui/KeyboardButton.h"

#include <functional>

namespace cadrix {

// The button looks of the views, drawn by the toolkit:
// - plain: the label alone, dimmed while pressed;
// - bordered: the label on a raised rounded face with a hairline border;
// - borderedProminent: the label in white on a face of the tint colour (the platform accent by default).
// A label is a title, a symbol, or a symbol followed by a title. Control sizes set the face's height,
// padding and corner radius; the title font is set by the view (body size by default).
class Button : public KeyboardButton {
    Q_OBJECT
public:
    enum class Style { plain, bordered, borderedProminent };
    enum class ControlSize { mini, small, regular, large };

    explicit Button(const QString& title = {}, QWidget* parent = nullptr);
    Button(const QString& title, Style style, ControlSize size, const QFont& font, QWidget* parent = nullptr);

    void setStyle(Style style);
    void setControlSize(ControlSize size);
    // The colour of the title and symbol (default: label colour; white on a prominent face).
    void setForeground(const Color& color);
    // The face colour of a prominent button.
    void setTint(const Color& color);
    void setSymbol(const QString& name, qreal pointSize, FontWeight weight = FontWeight::regular);
    // Runs on every click (in addition to clicked()).
    void setAction(std::function<void()> action);

    Style buttonStyle() const { return m_style; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Face height, horizontal padding and corner radius of the control size.
    struct Metrics {
        int height;
        int padding;
        qreal cornerRadius;
    };
    Metrics metrics() const;
    QSizeF labelSize() const;
    Color foreground() const;

    Style m_style = Style::bordered;
    ControlSize m_size = ControlSize::regular;
    std::optional<Color> m_foreground;
    Color m_tint = SystemColor::accent;
    QString m_symbol;
    qreal m_symbolSize = 13;
    FontWeight m_symbolWeight = FontWeight::regular;
    std::function<void()> m_action;
};

} // namespace cadrix
