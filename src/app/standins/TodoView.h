#pragma once

#include "ui/Color.h"
#include "ui/Fonts.h"

#include <QPainter>
#include <QWidget>

namespace cadrix {

// Stand-in for the Todo tab until the to-do list view arrives: a short note on the window background.
class TodoView : public QWidget {
public:
    explicit TodoView(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(Fonts::system(13, FontWeight::regular, FontDesign::monospaced));
        p.setPen(Color(SystemColor::secondaryLabel).resolve());
        p.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, tr("Your to-dos will appear here."));
    }
};

} // namespace cadrix
