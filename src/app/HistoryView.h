#pragma once

#include "search/HistoryViewModel.h"

#include <QPointer>
#include "ui/AnimatedValue.h"
#include <QWidget>
#include <functional>

namespace cadrix {

class BrowserHistoryService;
class FadeStack;
class FooterBar;
class HeaderBar;
class HistoryTabView;
class MiniSearchView;
class SearchBarView;

// The main window's working screen: the header with the four mode tabs, the search field with its
// status row, the content of the active mode, the progress strips (all but the updater's) and the
// footer. In mini mode the window shrinks to a floating one-line search bar.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    using ActiveMode = HistoryViewModel::ActiveMode;

    // `model` (taken over) replaces the window's own state (tests).
    HistoryView(BrowserHistoryService& historyService, std::function<void()> onOpenSettings, QWidget* parent = nullptr,
                HistoryViewModel* model = nullptr);
    ~HistoryView() override;

    HistoryViewModel& model() const { return *m_model; }
    HeaderBar* header() const { return m_header; }
    SearchBarView* searchBar() const { return m_searchBar; }
    FooterBar* footer() const { return m_footer; }
    MiniSearchView* miniBar() const { return m_mini; }
    HistoryTabView* historyTab() const { return m_historyTab; }
    // The view of the active mode.
    QWidget* modeContent() const;
    bool showsMiniBar() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeFullLayout(std::function<void()> onOpenSettings);
    QWidget* makeSearchArea(QWidget* parent);
    void showMode(bool animated);
    void enterMiniMode();
    void exitMiniMode();
    void animateWindow(QWidget* window, const QRect& to);

    HistoryViewModel* m_model;
    QWidget* m_full;
    HeaderBar* m_header;
    SearchBarView* m_searchBar;
    FadeStack* m_content;
    HistoryTabView* m_historyTab;
    FooterBar* m_footer;
    MiniSearchView* m_mini;
    QPointer<AnimatedValue> m_windowAnimation;

    // The window as it was before mini mode.
    Qt::WindowFlags m_savedFlags;
    QSize m_savedMinimum;
    QSize m_savedMaximum;
};

} // namespace cadrix
