#pragma once

#include "search/HistoryViewModel.h"

#include <QAbstractButton>
#include <QWidget>
#include <optional>

namespace cadrix {

class Label;

// The top of the history window: the four mode tabs (History, Brain, Day View, Todo, the last with
// the number of open to-dos) and the product word. A tab sets the window's mode and sends its
// analytics event, also when it is already active.
class HeaderBar : public QWidget {
    Q_OBJECT
public:
    using ActiveMode = HistoryViewModel::ActiveMode;

    explicit HeaderBar(HistoryViewModel& model, QWidget* parent = nullptr);

    // The badge of `activeCount` open to-dos: none below 1, the number up to 9, "9+" beyond.
    static std::optional<QString> badgeText(int activeCount);

    QAbstractButton* tab(ActiveMode mode) const;
    // The badge text shown now; none while it is hidden.
    std::optional<QString> shownBadge() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Tab;
    class Badge;

    void refreshTabs();
    void refreshBadge();
    void placeBadge();

    HistoryViewModel& m_model;
    QList<Tab*> m_tabs;
    Badge* m_badge;
};

} // namespace cadrix
