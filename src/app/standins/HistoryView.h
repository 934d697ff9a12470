#pragma once

#include <QWidget>
#include <functional>

class QListWidget;

namespace cadrix {

class BrowserHistoryService;
class Label;

// Stand-in for the history window until it arrives: the entries of the history service as a list
// (title and domain), the last load's error, a footer "Settings" button, and the progress strips
// other than the updater's at the bottom.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    HistoryView(BrowserHistoryService& historyService, std::function<void()> onOpenSettings, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }

private:
    void refreshEntries();
    void refreshStatus();

    BrowserHistoryService& m_history;
    QListWidget* m_list;
    Label* m_status;
};

} // namespace cadrix
