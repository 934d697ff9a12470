#pragma once

#include <QWidget>
#include <functional>

class QAbstractButton;
class QLineEdit;
class QStackedWidget;

namespace cadrix {

class Button;
class UserDefaults;

// The bottom of the history window: the user's nickname, edited in place, and the dark mode,
// Settings and Refresh buttons. The nickname is stored on every keystroke; Return ends editing and
// sends it to the backend.
class FooterBar : public QWidget {
    Q_OBJECT
public:
    // Sends a committed nickname to the backend (the shared backend service when not given).
    using SendNickname = std::function<void(const QString& nickname)>;

    FooterBar(std::function<void()> onOpenSettings, std::function<void()> onRefresh, QWidget* parent = nullptr,
              SendNickname sendNickname = {});

    void setLoading(bool loading);
    bool isEditingUsername() const { return m_editing; }

    // Displaying to editing; the field takes the focus 0.05 s later.
    void beginEditingUsername();
    // Stores the nickname (empty when only blanks were typed), ends editing, and sends it.
    void commitUsername();
    void toggleDarkMode();

    QAbstractButton* nicknameButton() const;
    QLineEdit* nicknameField() const { return m_field; }
    Button* darkModeButton() const { return m_darkMode; }
    Button* settingsButton() const { return m_settings; }
    Button* refreshButton() const { return m_refresh; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class NicknameText;

    void refreshNickname();
    void refreshDarkMode();

    SendNickname m_send;
    UserDefaults& m_defaults;
    QStackedWidget* m_nicknameArea;
    NicknameText* m_nickname;
    QLineEdit* m_field;
    Button* m_darkMode;
    Button* m_settings;
    Button* m_refresh;
    bool m_editing = false;
};

} // namespace cadrix
