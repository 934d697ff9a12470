#pragma once

#include "ui/Color.h"
#include "ui/Fonts.h"

#include <QWidget>

namespace cadrix {

// One system symbol in a colour of the theme, at a point size and weight ("the system symbol
// "lock.shield" in the system font of size 52, thin weight"). Its size is the symbol's box unless
// the view gives it a frame.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    explicit SymbolView(const QString& name = {}, qreal pointSize = 13, FontWeight weight = FontWeight::regular,
                        const Color& color = SystemColor::label, QWidget* parent = nullptr);

    void setSymbol(const QString& name);
    void setPointSize(qreal pointSize);
    void setWeight(FontWeight weight);
    void setColor(const Color& color);
    QString symbol() const { return m_name; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_pointSize;
    FontWeight m_weight;
    Color m_color;
};

} // namespace cadrix
