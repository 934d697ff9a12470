#pragma once

#include "models/BrowserKind.h"
#include "onboarding/OnboardingAnalytics.h"

#include <QObject>
#include <functional>
#include <optional>

namespace cadrix {

// The browser picker's state: the selected browser, whether "Next" may continue (a selection that
// is installed, tested afresh at every ask), and the analytics events. Only an installed browser can
// be selected; there is no way to clear the selection. "Installed" is BrowserAvailability: on Linux
// also a browser whose history file is there.
class BrowserPickerModel : public QObject {
    Q_OBJECT
public:
    using InstalledTest = std::function<bool(BrowserKind)>;

    // `isInstalled` defaults to BrowserAvailability of this machine; `capture` to the shared analytics.
    explicit BrowserPickerModel(std::function<void(BrowserKind)> onContinue, AnalyticsCapture capture = {},
                                InstalledTest isInstalled = {}, QObject* parent = nullptr);

    std::optional<BrowserKind> selection() const { return m_selection; }
    bool isInstalled(BrowserKind browser) const { return m_isInstalled(browser); }
    bool anyInstalled() const;
    // The continue condition: a selection that is installed now.
    bool canContinue() const;

    // The picker came on screen: "browser_picker_viewed".
    void appeared();
    // Selects an installed browser and sends "onboarding_browser_selected" (again for a browser
    // already selected); an uninstalled one changes nothing. Returns whether it was selected.
    bool select(BrowserKind browser);
    // "Next": hands the selection on while the continue condition holds.
    void continueWithSelection();

    // What the picker says when no supported browser is installed: the browsers it reads and the
    // folders in the home folder where their history is looked for.
    static QString noBrowserInstalledText();

signals:
    void selectionChanged();

private:
    std::function<void(BrowserKind)> m_onContinue;
    AnalyticsCapture m_capture;
    InstalledTest m_isInstalled;
    std::optional<BrowserKind> m_selection;
};

} // namespace cadrix
