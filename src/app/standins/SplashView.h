#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>

namespace cadrix {

// Stand-in for the splash until the animations arrive: the product word, and the completion action
// called once, 2.5 seconds after the splash first appears (the long splash alike), on the shared clock.
class SplashView : public QWidget {
    Q_OBJECT
public:
    SplashView(bool isFirstTime, std::function<void()> onCompletion, QWidget* parent = nullptr);

    static constexpr int durationMs = 2500;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> complete();

    std::function<void()> m_onCompletion;
    bool m_started = false;
};

} // namespace cadrix
