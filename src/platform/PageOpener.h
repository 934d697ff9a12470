#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace cadrix {

// A web page address from its text: only http and https with a host; nothing for any other
// scheme (file, javascript, a custom handler) or for text that is no address.
std::optional<QUrl> pageURL(const QString& text);

// Opens a web page in the user's default browser; returns false (and opens nothing) for text that
// pageURL refuses.
bool openPage(const QString& text);

} // namespace cadrix
