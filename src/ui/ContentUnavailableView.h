#pragma once

#include <QWidget>

namespace cadrix {

class Label;
class SymbolView;

// The standard empty state of a view: a large symbol in the secondary colour over a title and, when
// given, a short description, centred in the space the view gets ("No Sessions", "Select a day").
class ContentUnavailableView : public QWidget {
    Q_OBJECT
public:
    ContentUnavailableView(const QString& title, const QString& symbol, const QString& description = {},
                           QWidget* parent = nullptr);

    QString title() const;
    QString description() const;

private:
    Label* m_title;
    Label* m_description;
};

} // namespace cadrix
