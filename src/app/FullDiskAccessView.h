#pragma once

#include "models/BrowserKind.h"

#include <QWidget>

class QUrl;

namespace cadrix {

class Button;
class PermissionManager;

// The screen shown while the chosen browser's history lies in a protected folder (only Safari's)
// and access has not been granted: three rows on why access is needed, an "Enable" button that
// opens the system's Full Disk Access settings and starts watching for the grant, and a hint on
// which switch to turn on. It has no way out of its own: the main view moves on when access comes.
class FullDiskAccessView : public QWidget {
    Q_OBJECT
public:
    FullDiskAccessView(PermissionManager& permissionManager, BrowserKind browser, QWidget* parent = nullptr);

    // The texts of the three rows for a browser.
    static QStringList reasonTexts(BrowserKind browser);

    // The "Enable" action: nothing once access is granted; otherwise opens the settings pane (where
    // this desktop has one) and (re)starts the 2-second poll.
    void enable();

    Button* enableButton() const { return m_enable; }

private:
    PermissionManager& m_permissionManager;
    Button* m_enable;
};

} // namespace cadrix
