#pragma once

#include "models/BrowserKind.h"
#include "onboarding/BrowserPickerModel.h"

#include <QList>
#include <QWidget>
#include <functional>

class QGridLayout;

namespace cadrix {

class BrowserIconButton;
class Label;
class OnboardingButton;

// The first screen a new user sees: "choose browser to visualize" over a three-column grid of the
// nine browsers, and "Next", enabled while the selected browser is installed. With no supported
// browser installed it says which browsers are read and where their history is looked for. Which
// browsers are installed is checked again whenever the screen is shown and every two seconds.
class BrowserPickerView : public QWidget {
    Q_OBJECT
public:
    explicit BrowserPickerView(std::function<void(BrowserKind)> onContinue, QWidget* parent = nullptr);
    // Tests hand in their own analytics recorder and installation test.
    BrowserPickerView(std::function<void(BrowserKind)> onContinue, AnalyticsCapture capture,
                      BrowserPickerModel::InstalledTest isInstalled, QWidget* parent = nullptr);

    BrowserPickerModel& model() { return *m_model; }
    std::optional<BrowserKind> selection() const { return m_model->selection(); }
    // Selects through the browser's tile, as a tap does.
    void select(BrowserKind browser);
    void continueWithSelection();

    OnboardingButton* nextButton() const { return m_next; }
    BrowserIconButton* tile(BrowserKind browser) const;
    // The text shown when no browser is installed (hidden otherwise).
    Label* emptyStateLabel() const { return m_emptyState; }

    // Reads the installation state again and updates the tiles, "Next" and the empty state.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    BrowserPickerModel* m_model;
    QList<BrowserIconButton*> m_tiles;
    OnboardingButton* m_next;
    Label* m_emptyState;
    QGridLayout* m_grid = nullptr;
};

} // namespace cadrix
