#pragma once

#include "app/TuningControls.h"

#include <QList>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QMenu;
class QSlider;

namespace cadrix {

class Button;
class Label;
class SegmentedControl;
class SettingsController;
class Switch;

// The settings screen of the main window: the history source (the browser whose history is read),
// the notification frequency, and for a root administrator the developer switch with, while it is
// on, the user id, the model choice, the live refresh and scoring log switches and the
// "Notification Tuning" section. Every control writes its user default at once; the screen redraws
// from the store. The header's close button runs `onDismiss`.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(std::function<void()> onDismiss, QWidget* parent = nullptr);
    // With a given controller (the view takes it over); loading starts at once.
    SettingsView(std::function<void()> onDismiss, SettingsController* controller, QWidget* parent = nullptr);

    SettingsController& controller() const { return *m_controller; }
    // The browser menu, filled anew each time it opens.
    QMenu* browserMenu() const { return m_browserMenu; }
    // The "Browsing source" row, which opens the browser menu.
    QAbstractButton* sourceRow() const { return m_sourceRow; }
    void rebuildBrowserMenu();

private:
    struct SliderRow {
        TuningControls::Slider tuning;
        QSlider* slider;
        Label* value;
    };

    QWidget* makeHeader(std::function<void()> onDismiss);
    QWidget* makeContent();
    QWidget* makeSourceGroup(QWidget* parent);
    QWidget* makeFrequencyGroup(QWidget* parent);
    QWidget* makeDeveloperBlock(QWidget* parent);
    QWidget* makeDeveloperOptions(QWidget* parent);
    QWidget* makeTuningSection(QWidget* parent);
    QWidget* makeTuningCard(TuningControls::Card card, QWidget* parent);
    QWidget* makeSliderRow(const TuningControls::Slider& tuning, QWidget* parent);
    void refresh();

    SettingsController* m_controller;
    QWidget* m_browserBadge = nullptr;
    QMenu* m_browserMenu = nullptr;
    QAbstractButton* m_sourceRow = nullptr;
    QList<QAbstractButton*> m_frequencyCards;
    QWidget* m_developerBlock = nullptr;
    Switch* m_developerSwitch = nullptr;
    QWidget* m_developerOptions = nullptr;
    Label* m_userId = nullptr;
    Button* m_copy = nullptr;
    SegmentedControl* m_devModel = nullptr;
    SegmentedControl* m_defaultModel = nullptr;
    Switch* m_pollRecs = nullptr;
    Switch* m_showLogs = nullptr;
    Button* m_viewLogs = nullptr;
    QList<SliderRow> m_sliders;
    Label* m_sessionWindow = nullptr;
    Label* m_sum = nullptr;
};

} // namespace cadrix
