#pragma once

#include "ui/Color.h"

#include <QWidget>

class QLineEdit;
class QStackedWidget;

namespace cadrix {

class Button;
class ProgressSpinner;

// The rounded search field of the history window: a sparkle magnifying glass, the text field, and
// at its end a small spinner while a search runs, else a clear button while there is text. Edits
// by the user (typing, the clear button) are reported by textEdited; setText does not report.
class SearchBarView : public QWidget {
    Q_OBJECT
public:
    SearchBarView(const QString& placeholder, const Color& fill, const Color& stroke, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }

    QLineEdit* field() const { return m_field; }
    Button* clearButton() const { return m_clear; }
    ProgressSpinner* spinner() const { return m_spinner; }

signals:
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateEnd();

    Color m_fill;
    Color m_stroke;
    QLineEdit* m_field;
    ProgressSpinner* m_spinner;
    Button* m_clear;
    QWidget* m_end;
    bool m_loading = false;
};

} // namespace cadrix
