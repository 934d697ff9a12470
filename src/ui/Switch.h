#pragma once

#include <QAbstractButton>

namespace cadrix {

// A switch-style toggle without a label: a capsule in the platform accent colour when on, grey when
// off, with a white knob. Clicking it flips the state and emits toggled(); setChecked() from code
// does the same without a click.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    enum class ControlSize { small, regular };

    explicit Switch(ControlSize size = ControlSize::regular, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ControlSize m_size;
};

} // namespace cadrix
