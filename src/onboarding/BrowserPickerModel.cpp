/*
 * Holds the picker's choice and the rules around it. Installation is asked of m_isInstalled at
 * every call and never cached. A browser that disappears after being selected therefore makes
 * canContinue false, while the selection itself stays. select and appeared report through
 * m_capture, and continueWithSelection hands the selection to the onContinue callback.
 * noBrowserInstalledText builds the empty-state text from the data-location tables.
 */
#include "onboarding/BrowserPickerModel.h"

#include "history/BrowserAvailability.h"
#include "platform/BrowserDataLocations.h"

#include <QStringList>

namespace cadrix {

// An empty capture or installation test is replaced by the shared analytics and the live
// availability check.
BrowserPickerModel::BrowserPickerModel(std::function<void(BrowserKind)> onContinue, AnalyticsCapture capture,
                                       InstalledTest isInstalled, QObject* parent)
    : QObject(parent), m_onContinue(std::move(onContinue)),
      m_capture(capture ? std::move(capture) : sharedAnalyticsCapture()),
      m_isInstalled(isInstalled ? std::move(isInstalled)
                                : [](BrowserKind b) { return BrowserAvailability::current().isAvailable(b); }) {}

bool BrowserPickerModel::anyInstalled() const {
    // Stops at the first installed browser.
    for (const BrowserKind browser : BrowserKind::allCases())
        if (isInstalled(browser))
            return true;
    return false;
}

bool BrowserPickerModel::canContinue() const { return m_selection && isInstalled(*m_selection); }

void BrowserPickerModel::appeared() { m_capture(QStringLiteral("browser_picker_viewed"), {}); }

bool BrowserPickerModel::select(BrowserKind browser) {
    if (!isInstalled(browser))
        return false;
    m_selection = browser;
    emit selectionChanged();
    // Sent on every successful select, even one that repeats the current selection.
    m_capture(QStringLiteral("onboarding_browser_selected"), QJsonObject{{QStringLiteral("browser"), browser.rawValue()}});
    return true;
}

void BrowserPickerModel::continueWithSelection() {
    // Does nothing without a selection, with an uninstalled one, or without a callback.
    if (canContinue() && m_onContinue)
        m_onContinue(*m_selection);
}

QString BrowserPickerModel::noBrowserInstalledText() {
    using namespace BrowserDataLocations;
    const auto system = InstalledApps::hostSystem();
    QStringList lines{tr("No supported browser is installed. Norvo reads history from:")};
    QStringList unsupported;
    bool sandboxed = false;
    for (const BrowserKind browser : BrowserKind::allCases()) {
        // One kind lists its profile roots and every other kind its data folders; on macOS the
        // safari kind uses its single history file instead.
        QStringList folders = browser == BrowserKind::firefox ? firefoxProfileRoots(system)
                                                              : chromiumDataFolders(browser.rawValue(), system);
        if (browser == BrowserKind::safari && system == InstalledApps::HostSystem::macOS)
            folders = {safariHistoryFile()};
        // A browser with no folders on this system gets no line of its own; it is only named in
        // the closing list.
        if (folders.isEmpty()) {
            unsupported << browser.displayName();
            continue;
        }
        // The Flatpak and Snap folders are summed up in one line below.
        QStringList shown;
        for (const QString& folder : folders) {
            // Sandboxed-package folders are not listed per browser but set the flag for one shared
            // line. A browser with only such folders still gets its line, with an empty folder
            // list.
            if (folder.startsWith(QStringLiteral(".var/app/")) || folder.startsWith(QStringLiteral("snap/")))
                sandboxed = true;
            else
                shown << QStringLiteral("~/") + folder;
        }
        // Example: folders a and b under home give "Name — ~/a, ~/b".
        lines << QStringLiteral("%1 — %2").arg(browser.displayName(), shown.join(QStringLiteral(", ")));
    }
    if (sandboxed)
        lines << tr("Their Flatpak and Snap packages — ~/.var/app, ~/snap");
    if (!unsupported.isEmpty())
        lines << tr("%1 have no version for this system.").arg(unsupported.join(QStringLiteral(", ")));
    lines << tr("Install one of them and it can be chosen here.");
    return lines.join(QLatin1Char('\n'));
}

} // namespace cadrix
