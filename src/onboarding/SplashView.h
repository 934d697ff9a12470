#pragma once

#include <QWidget>
#include <functional>

namespace cadrix {

// The splash the main window shows once per window, before onboarding or the history: the long smoke
// splash for a user who has not completed onboarding, the short one for everyone else. The choice is
// made once, when the view is built; `onCompletion` is called once, when the chosen splash ends.
class SplashView : public QWidget {
    Q_OBJECT
public:
    SplashView(bool isFirstTime, std::function<void()> onCompletion, QWidget* parent = nullptr);

    bool isFirstTime() const { return m_isFirstTime; }
    QWidget* content() const { return m_content; }

private:
    bool m_isFirstTime;
    QWidget* m_content;
};

} // namespace cadrix
