#pragma once

#include "models/BrowserKind.h"

#include <QString>
#include <optional>

namespace cadrix {

// Every failure of reading a browser's history, with the message the user sees.
class BrowserHistoryError {
public:
    enum class Case { permissionDenied, browserNotFound, fileCopyFailed, cannotOpen, queryFailed };

    static BrowserHistoryError permissionDenied(BrowserKind browser) { return {Case::permissionDenied, browser, {}}; }
    static BrowserHistoryError browserNotFound(BrowserKind browser) { return {Case::browserNotFound, browser, {}}; }
    // `underlying` is the description of the file-system error behind the failure.
    static BrowserHistoryError fileCopyFailed(const QString& underlying) {
        return {Case::fileCopyFailed, std::nullopt, underlying};
    }
    static BrowserHistoryError cannotOpen() { return {Case::cannotOpen, std::nullopt, {}}; }
    static BrowserHistoryError queryFailed() { return {Case::queryFailed, std::nullopt, {}}; }

    Case errorCase() const { return m_case; }
    std::optional<BrowserKind> browser() const { return m_browser; }
    QString underlyingError() const { return m_underlying; }

    // The user-facing message (also what the history service shows).
    QString message() const;

    // Same case and, where the case names one, the same browser. A file-copy failure carries an
    // error that cannot be compared, so it equals nothing, itself included.
    friend bool operator==(const BrowserHistoryError& a, const BrowserHistoryError& b);

private:
    BrowserHistoryError(Case c, std::optional<BrowserKind> browser, QString underlying)
        : m_case(c), m_browser(browser), m_underlying(std::move(underlying)) {}

    Case m_case;
    std::optional<BrowserKind> m_browser;
    QString m_underlying;
};

} // namespace cadrix
