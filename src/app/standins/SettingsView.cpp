/*
 * Lays out a title at the top, a stretch, and a Done button at the bottom right. The onDismiss
 * action is moved into the button, so the button runs it on each press and the view keeps no copy.
 */
#include "app/standins/SettingsView.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextStyle.h"

#include <QVBoxLayout>

namespace cadrix {

SettingsView::SettingsView(std::function<void()> onDismiss, QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    auto* title = new Label(tr("Settings"), TextStyle(TextStyle::title2).font(FontWeight::semibold), SystemColor::label, this);
    column->addWidget(title);
    column->addStretch(1);
    auto* done = new Button(tr("Done"), Button::Style::bordered, Button::ControlSize::large, TextStyle(TextStyle::body).font(), this);
    done->setAction(std::move(onDismiss));
    column->addWidget(done, 0, Qt::AlignRight);
}

} // namespace cadrix
