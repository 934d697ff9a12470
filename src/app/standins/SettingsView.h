#pragma once

#include <QWidget>
#include <functional>

namespace cadrix {

// Stand-in for the settings screen until it arrives: a title and the dismiss action.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(std::function<void()> onDismiss, QWidget* parent = nullptr);
};

} // namespace cadrix
