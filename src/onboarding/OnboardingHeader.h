#pragma once

#include <QWidget>

namespace cadrix {

// The header of the first-run screens, 60 points high: the product word "Norvo" at 14 points in the
// application's accent colour at the right edge, inset 16 at the sides and 8 at the bottom.
class OnboardingHeader : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {200, 60}; }

    // Where the word's centre lies in a header of the given width (also where the splashes end).
    static QPointF wordCentre(const QFont& font, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace cadrix
