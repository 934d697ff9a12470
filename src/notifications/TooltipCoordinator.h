#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <optional>

namespace cadrix {

// Which detail tooltip of the Todo tab is open, and what it shows. At most one is open at a time. While
// one is open the coordinator watches the application's mouse presses: the next left or right press
// anywhere in the application closes it, and still reaches its target. One coordinator per host view,
// which owns it. Main thread.
class TooltipCoordinator : public QObject {
    Q_OBJECT
public:
    static constexpr qreal bubbleWidth = 300;
    static constexpr qreal gap = 6;
    static constexpr qreal edgeInset = 8;

    explicit TooltipCoordinator(QObject* parent = nullptr);
    ~TooltipCoordinator() override;

    std::optional<QUuid> activeID() const { return m_activeID; }
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    QColor accentColor() const { return m_accentColor; }
    bool hasMonitor() const { return m_monitor; }

    // Opens the tooltip of `id` with this content, or closes it when it is the one open. The mouse
    // watch starts on the next pass of the event loop, so the press that opened it does not close it.
    void toggle(const QUuid& id, const QString& title, const QString& detail, const QColor& accentColor);
    void close();

    // Where the bubble's top-left corner goes in a host `hostWidth` wide (origin top left, y down):
    // centred above the card when it fits below the top inset, else below it; kept 8 points inside
    // the right edge and then the left one.
    static QPointF placement(const QRectF& card, qreal hostWidth, qreal bubbleHeight);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installMonitor();
    void removeMonitor();

    std::optional<QUuid> m_activeID;
    // The tooltip a mouse press closed, until that click's release has been delivered: the click on
    // its own details button then leaves it closed instead of opening it again.
    std::optional<QUuid> m_closedByPress;
    QString m_title;
    QString m_detail;
    QColor m_accentColor;
    bool m_monitor = false;
};

} // namespace cadrix
