/*
 * Builds the user-facing text for each error case and compares errors by case and browser.
 */
#include "history/BrowserHistoryError.h"

namespace cadrix {

QString BrowserHistoryError::message() const {
    switch (m_case) {
    case Case::permissionDenied:
        return QStringLiteral("Full Disk Access is required to read browser history.");
    case Case::browserNotFound: {
        // browserNotFound always stores a browser, so the optional holds a value here.
        const QString name = m_browser->displayName();
        return name + QStringLiteral(" history file not found. Make sure ") + name +
               QStringLiteral(" has been opened at least once.");
    }
    case Case::fileCopyFailed:
        return QStringLiteral("Could not read browser history: ") + m_underlying;
    case Case::cannotOpen:
        return QStringLiteral("Could not open browser history database.");
    case Case::queryFailed:
        return QStringLiteral("Failed to query browser history.");
    }
    // Reached only if m_case holds a value outside the enum.
    return {};
}

bool operator==(const BrowserHistoryError& a, const BrowserHistoryError& b) {
    // A file-copy failure is unequal to everything, even to itself.
    if (a.m_case != b.m_case || a.m_case == BrowserHistoryError::Case::fileCopyFailed)
        return false;
    // Cases that carry no browser hold nullopt on both sides and so compare equal.
    return a.m_browser == b.m_browser;
}

} // namespace cadrix
