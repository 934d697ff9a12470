#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>

namespace cadrix {

// Lays its items out left to right at their ideal sizes and wraps onto a new row when the next item
// would pass the available width; `spacing` separates neighbours and rows alike. An item wider than
// the width still gets a row of its own. Height follows width.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    struct Arrangement {
        QList<QRectF> frames;
        QSizeF size;
    };
    // The frames of items of the given sizes within `maxWidth`, and the size they take.
    static Arrangement arrange(const QList<QSizeF>& sizes, qreal maxWidth, qreal spacing);

    explicit FlowLayout(qreal spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    Arrangement arrangeItems(qreal maxWidth) const;

    QList<QLayoutItem*> m_items;
    qreal m_flowSpacing;
};

} // namespace cadrix
