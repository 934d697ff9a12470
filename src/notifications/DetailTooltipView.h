#pragma once

#include <QColor>
#include <QWidget>

namespace cadrix {

// The detail bubble of a to-do: an accent bar beside the full title (centred) over a short rule and
// the full detail, never cut, on a rounded card 300 points wide with a faint shade. The widget is
// larger than the bubble by shadeMargin on every side, so the shade has room; a click on the bubble
// emits clicked().
class DetailTooltipView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal shadeMargin = 12;

    DetailTooltipView(const QString& title, const QString& detail, const QColor& accentColor, QWidget* parent = nullptr);

    void setContent(const QString& title, const QString& detail, const QColor& accentColor);

    // The bubble's height for its text at the fixed width.
    qreal bubbleHeight() const;
    QRectF bubbleRect() const;

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_title;
    QString m_detail;
    QColor m_accentColor;
};

} // namespace cadrix
