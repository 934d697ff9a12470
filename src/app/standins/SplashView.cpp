/*
 * Shows the product word centered and calls the completion action once, durationMs after the view
 * is first shown. The first-time flag is ignored.
 */
#include "app/standins/SplashView.h"

#include "platform/Clock.h"
#include "ui/Label.h"
#include "ui/TextStyle.h"

#include <QPointer>
#include <QVBoxLayout>

namespace cadrix {

SplashView::SplashView(bool, std::function<void()> onCompletion, QWidget* parent)
    : QWidget(parent), m_onCompletion(std::move(onCompletion)) {
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* word = new Label(QStringLiteral("Norvo"), TextStyle(TextStyle::largeTitle).font(FontWeight::semibold), SystemColor::label, this);
    word->setAlignment(Qt::AlignCenter);
    layout->addWidget(word);
}

void SplashView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows start no second wait, so the action runs at most once.
    if (m_started)
        return;
    m_started = true;
    // The returned task is not awaited; the wait runs on its own.
    complete();
}

QCoro::Task<void> SplashView::complete() {
    QPointer<SplashView> self(this);
    co_await Clock::shared().sleep(std::chrono::milliseconds(durationMs));
    // The view may be destroyed during the sleep, so the QPointer is checked before touching
    // members.
    if (self && m_onCompletion)
        m_onCompletion();
}

} // namespace cadrix
