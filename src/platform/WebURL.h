#pragma once

#include <QString>
#include <QUrl>

namespace cadrix {

// Whether `host` names this machine's loopback interface ("localhost", 127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);

// Whether the application may send tokens, page lists or updates over `url`: an absolute https URL
// with a host, or plain http only to a loopback host (a local stand-in while developing).
bool isSecureWebURL(const QUrl& url);

} // namespace cadrix
