#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace cadrix {

// Web pages the user asks to see open in the default browser. Only http and https addresses count
// as pages: a stored text with any other scheme (a file, a script, an application link) is never
// handed to the desktop.
class WebPage {
public:
    // The address of `text` when it is a valid http or https URL with a host.
    static std::optional<QUrl> url(const QString& text);
    // Opens the page in the default browser; false (and nothing opened) for anything else.
    static bool open(const QString& text);
};

} // namespace cadrix
