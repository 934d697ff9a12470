/*
 * Builds the splash container: a margin-free vertical layout holding one child splash, long when
 * isFirstTime is set, short otherwise, which takes over the completion callback.
 */
#include "onboarding/SplashView.h"

#include "onboarding/LongSplashView.h"
#include "onboarding/ShortSplashView.h"

#include <QVBoxLayout>

namespace cadrix {

SplashView::SplashView(bool isFirstTime, std::function<void()> onCompletion, QWidget* parent)
    : QWidget(parent), m_isFirstTime(isFirstTime) {
    auto* layout = new QVBoxLayout(this);
    // No margins, so the chosen splash fills the whole view.
    layout->setContentsMargins(0, 0, 0, 0);
    if (isFirstTime)
        m_content = new LongSplashView(std::move(onCompletion), this);
    else
        m_content = new ShortSplashView(std::move(onCompletion), this);
    layout->addWidget(m_content);
}

} // namespace cadrix
