#pragma once

#include "models/BrowserKind.h"

#include <QWidget>
#include <functional>
#include <optional>

class QButtonGroup;

namespace cadrix {

class Button;

// Stand-in for the browser choice until onboarding arrives: every browser as a row, the installed
// ones selectable; "Continue" hands the selection on, and only an installed browser.
class BrowserPickerView : public QWidget {
    Q_OBJECT
public:
    explicit BrowserPickerView(std::function<void(BrowserKind)> onContinue, QWidget* parent = nullptr);

    std::optional<BrowserKind> selection() const { return m_selection; }
    // Selects an installed browser; a browser that is not installed cannot be selected.
    void select(BrowserKind browser);
    void continueWithSelection();

private:
    std::function<void(BrowserKind)> m_onContinue;
    std::optional<BrowserKind> m_selection;
    QButtonGroup* m_rows;
    Button* m_continue;
};

} // namespace cadrix
