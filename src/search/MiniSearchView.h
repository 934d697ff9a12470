#pragma once

#include <QWidget>

class QLineEdit;

namespace cadrix {

class Button;

// The one-line bar that fills the window in mini mode: an exit button, the centred search text and
// a clear area that keeps its width when there is nothing to clear. It focuses its field 0.3 s
// after each time it is shown. Return does nothing.
class MiniSearchView : public QWidget {
    Q_OBJECT
public:
    explicit MiniSearchView(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    QLineEdit* field() const { return m_field; }
    Button* exitButton() const { return m_exit; }
    Button* clearButton() const { return m_clear; }

signals:
    // Typing or the clear button.
    void textEdited(const QString& text);
    // The exit button.
    void expandRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_field;
    Button* m_exit;
    Button* m_clear;
};

} // namespace cadrix
