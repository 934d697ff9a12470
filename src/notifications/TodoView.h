#pragma once

#include "notifications/TodoTabContent.h"
#include "ui/AnimatedValue.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QStackedLayout;

namespace cadrix {

class Clock;
class DetailTooltipView;
class TodoCardView;
class TodoListView;
class TodoService;
class TooltipCoordinator;
class Label;
class UserDefaults;

// The Todo tab: the to-dos the user added from toast cards, in an "OPEN" and a "COMPLETED" section
// of cards; a progress state while suggestions are being worked out and nothing is listed; an empty
// state otherwise. A card's details button opens a tooltip beside it. Coming on screen marks the
// to-dos as seen. With the developer option on, a bar at the bottom sends a test notification.
class TodoView : public QWidget {
    Q_OBJECT
public:
    static inline const QString developerModeKey = QStringLiteral("developerModeEnabled");
    static inline const QString testStripId = QStringLiteral("test-toast");
    // The tooltip fades in and out over this time.
    static constexpr double tooltipFadeSeconds = 0.2;

    // The tab of the shared to-do list.
    explicit TodoView(QWidget* parent = nullptr);
    // A tab of the given service and settings; a null clock means the shared one.
    TodoView(TodoService& service, UserDefaults& defaults, Clock* clock = nullptr, QWidget* parent = nullptr);
    ~TodoView() override;

    TodoTabContent::Kind contentKind() const { return m_content.kind; }
    // The cards built (those in and near the view) in the order they are listed.
    QList<TodoCardView*> cards() const;
    TodoListView* list() const { return m_list; }
    // The section headers shown, in order.
    QStringList sectionHeaders() const;
    // Where the section headers stand in the list, in the same order.
    QList<QRect> sectionHeaderRects() const;
    TooltipCoordinator& tooltipCoordinator() const { return *m_tooltips; }
    // The open tooltip's bubble when one is shown.
    DetailTooltipView* tooltip() const;
    bool isDeveloperBarShown() const;
    // The line saying the saved list could not be read; empty when it is not shown.
    QString loadNoticeText() const;
    bool isTestScheduled() const { return m_testScheduled; }

    // Starts the developer test: a progress strip for 3 seconds, then a test to-do as a toast.
    void startTestNotification();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeTooltip();
    void fadeTooltip(bool in);
    void updateDeveloperBar();
    QCoro::Task<void> runTest();

    TodoService& m_service;
    UserDefaults& m_defaults;
    Clock* m_clock;
    TooltipCoordinator* m_tooltips;
    TodoTabContent m_content;
    QStackedLayout* m_pages;
    QWidget* m_analyzing;
    QWidget* m_empty;
    QScrollArea* m_scroll;
    TodoListView* m_list;
    QPointer<DetailTooltipView> m_tooltip;
    QPointer<AnimatedValue> m_tooltipFade;
    bool m_tooltipLeaving = false;
    Label* m_loadNotice;
    QWidget* m_developerBar;
    QWidget* m_testButton;
    QWidget* m_testProgress;
    bool m_testScheduled = false;
};

} // namespace cadrix
