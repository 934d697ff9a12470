/*
 * Shows one screen with a title and a "Get started" button. Pressing it calls finish(), which
 * stores true under "hasCompletedOnboarding" in user defaults and captures an analytics event. The
 * history service argument is accepted and not used. finish() does not hide or close the view;
 * whatever reads the flag has to move on.
 */
#include "app/standins/OnboardingView.h"

#include "backend/PostHogService.h"
#include "platform/UserDefaults.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextStyle.h"

#include <QVBoxLayout>

namespace cadrix {

OnboardingView::OnboardingView(BrowserHistoryService&, QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 0, 40, 0);
    column->setSpacing(16);
    column->addStretch(1);
    auto* title = new Label(tr("Welcome to Norvo"), TextStyle(TextStyle::title2).font(FontWeight::semibold), SystemColor::label, this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* finish = new Button(tr("Get started"), Button::Style::borderedProminent, Button::ControlSize::large,
                              TextStyle(TextStyle::body).font(), this);
    finish->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The explicit this-> is needed because the local button named finish shadows the member
    // function.
    finish->setAction([this] { this->finish(); });
    column->addWidget(finish);
    column->addStretch(1);
}

void OnboardingView::finish() {
    UserDefaults::shared().setBool(QStringLiteral("hasCompletedOnboarding"), true);
    PostHogService::shared().capture(QStringLiteral("onboarding_completed"));
}

} // namespace cadrix
