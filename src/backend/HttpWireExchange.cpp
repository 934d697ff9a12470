/*
 * Speaks HTTP/1.1 over its own TCP or TLS socket for http: and https: addresses. connectTo opens a
 * socket for one leg (directly, tunnelled through a proxy, or to an HTTP proxy). sendRequest
 * writes the whole request once connected. readSocket then feeds bounded reads into parse, which
 * moves from the head to a body framed by length, by chunks or by the connection's close. Every
 * body byte goes through deliver, which enforces maxBytes and hands it to the sink or keeps it. A
 * redirect starts a new leg through connectTo; fail and complete end the exchange, emitting
 * finished at most once between them.
 */
#include "backend/HttpWireExchange.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace cadrix {

namespace {

// 443 for https in any case, 80 for every other scheme.
int defaultPort(const QUrl& url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80; }

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

bool isHttps(const QUrl& url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }

// The network client's code for an answer with `status`; NoError for one that is not an error.
QNetworkReply::NetworkError errorForStatus(int status) {
    // Named statuses first; any other status above 500 is an unknown server error, 400 to 499 an
    // unknown content error, and all below 400 no error (302 and 206 give NoError, 429 gives
    // UnknownContentError, 502 UnknownServerError).
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

// Socket errors become the network client's codes; every TLS failure is one handshake error, and
// anything unlisted is UnknownNetworkError.
QNetworkReply::NetworkError errorForSocket(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyProtocolError:
        return QNetworkReply::UnknownProxyError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// A hexadecimal chunk size, or -1 when `digits` is not one (or larger than 2^60).
qint64 chunkSize(QByteArrayView digits) {
    // At most 15 hex digits keeps the value below 2^60, so size * 16 never overflows a qint64;
    // leading zeros count, so sixteen digits are refused even if their value is small.
    if (digits.isEmpty() || digits.size() > 15)
        return -1;
    qint64 size = 0;
    for (const char c : digits) {
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            return -1;
        // For "1A": 0 * 16 + 1 = 1, then 1 * 16 + 10 = 26.
        size = size * 16 + value;
    }
    return size;
}

} // namespace

// m_origin keeps the first address for the whole exchange and m_url follows the current leg; the
// redirect budget is the request's own maximumRedirectsAllowed, shared by every leg.
HttpWireExchange::HttpWireExchange(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 maxBytes, Sink sink,
                                   QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_origin(m_request.url()), m_url(m_origin), m_verb(std::move(verb)),
      m_requestBody(std::move(body)), m_maxBytes(maxBytes), m_sink(std::move(sink)),
      m_redirectsLeft(m_request.maximumRedirectsAllowed()) {}

// Closes any socket still open without emitting finished.
HttpWireExchange::~HttpWireExchange() { closeSocket(); }

// Scheme compared in any case; file:, data: and the rest are not handled here.
bool HttpWireExchange::handles(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void HttpWireExchange::start() {
    // A second start does nothing.
    if (m_stage != Stage::idle)
        return;
    // The silence timer is restarted by connecting, by each write and by each read, so it fires
    // only after that many milliseconds with no progress; zero or less means none.
    if (const int silence = m_request.transferTimeout(); silence > 0) {
        m_silence = new QTimer(this);
        m_silence->setSingleShot(true);
        m_silence->setInterval(silence);
        connect(m_silence, &QTimer::timeout, this, &HttpWireExchange::silenceTimedOut);
    }
    connectTo(m_url);
}

// After the end this does nothing; before it, the exchange fails at once with the client's cancel
// code, closing the socket and emitting finished before returning.
void HttpWireExchange::abort() {
    if (m_finished)
        return;
    fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

// Every leg, the first and each redirect, starts here: the old socket goes and the per-leg parse
// state is reset, so one answer's head and framing never carry into the next. m_leftOrigin and
// m_redirectsLeft are kept across legs.
void HttpWireExchange::connectTo(const QUrl& url) {
    closeSocket();
    m_url = url;
    m_stage = Stage::connecting;
    m_input.clear();
    m_head = {};
    m_location.clear();
    m_transferEncoding.clear();
    m_interimAnswers = 0;
    m_proxyAuthorization.clear();
    if (url.host().isEmpty()) {
        fail(QNetworkReply::ProtocolUnknownError, QStringLiteral("The address has no host: %1").arg(url.toDisplayString()));
        return;
    }
    const bool tls = isHttps(url);
    if (tls && !QSslSocket::supportsSsl()) {
        fail(QNetworkReply::SslHandshakeFailedError, QStringLiteral("TLS is not available on this system"));
        return;
    }
    // Parented to the exchange; closeSocket deletes it later.
    QAbstractSocket* socket = tls ? static_cast<QAbstractSocket*>(new QSslSocket(this)) : new QTcpSocket(this);
    m_socket = socket;
    // The socket takes no more from the kernel than this while it waits to be read: an answer
    // faster than it is decoded waits in the sender, not here.
    socket->setReadBufferSize(kReadChunkBytes);
    connect(socket, &QAbstractSocket::readyRead, this, &HttpWireExchange::readSocket);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpWireExchange::socketClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpWireExchange::socketFailed);
    // Writing counts as progress, so a slow upload of a large body is not cut off as silence.
    connect(socket, &QAbstractSocket::bytesWritten, this, [this] {
        if (m_silence)
            m_silence->start();
    });
    const auto port = quint16(url.port(defaultPort(url)));
    // The proxy the environment names for this address (http_proxy, https_proxy, no_proxy), as the
    // platform's network client chose it: an https exchange is tunnelled through it, so the
    // certificate is still checked against the address's own host; an http request goes to it
    // whole, its target in absolute form.
    const QNetworkProxy proxy = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url)).value(0, QNetworkProxy::NoProxy);
    // Only plain http is sent to an HTTP proxy as a whole request, the socket then connecting
    // without proxy to the proxy's host; https puts the proxy on the socket, which tunnels. A
    // DefaultProxy answer becomes an explicit none, so the socket does not fall back to the
    // application's proxy setting.
    m_viaHttpProxy = !tls && proxy.type() == QNetworkProxy::HttpProxy;
    if (m_viaHttpProxy) {
        // User "u" with password "p" is sent as "Basic " and the base64 of "u:p", in every request
        // of this leg.
        if (!proxy.user().isEmpty())
            m_proxyAuthorization = "Basic " + (proxy.user() + u':' + proxy.password()).toUtf8().toBase64();
        socket->setProxy(QNetworkProxy::NoProxy);
    } else {
        socket->setProxy(proxy.type() == QNetworkProxy::DefaultProxy ? QNetworkProxy(QNetworkProxy::NoProxy) : proxy);
    }
    // TLS sends only once the handshake has ended, the certificate checked against the address's
    // host; a plain socket sends as soon as it is connected.
    if (tls) {
        auto* secure = static_cast<QSslSocket*>(socket);
        connect(secure, &QSslSocket::encrypted, this, &HttpWireExchange::sendRequest);
        secure->connectToHostEncrypted(url.host(), port);
    } else {
        connect(socket, &QAbstractSocket::connected, this, &HttpWireExchange::sendRequest);
        if (m_viaHttpProxy)
            socket->connectToHost(proxy.hostName(), proxy.port());
        else
            socket->connectToHost(url.host(), port);
    }
    // Also bounds a silent connection or handshake.
    if (m_silence)
        m_silence->start();
}

void HttpWireExchange::sendRequest() {
    // A late signal for a leg that already ended does nothing.
    if (m_finished || !m_socket)
        return;
    // Any header with a control character refuses the whole request before a byte goes out.
    const QList<QByteArray> names = m_request.rawHeaderList();
    for (const QByteArray& name : names) {
        if (!isHeaderSafe(name) || !isHeaderSafe(m_request.rawHeader(name))) {
            fail(QNetworkReply::ProtocolInvalidOperationError, QStringLiteral("A header of the request holds a control character"));
            return;
        }
    }
    // Credentials go to the request's own origin, never to a host a redirect named, nor back to
    // the origin once a redirect has left it (the other host chose where it comes back to).
    m_leftOrigin = m_leftOrigin || !sameOrigin(m_url, m_origin);
    const bool ownOrigin = !m_leftOrigin;
    QByteArray out;
    out.reserve(512 + m_requestBody.size());
    QByteArray target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    if (m_viaHttpProxy)
        target = m_url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment) + target;
    out += m_verb + ' ' + target + " HTTP/1.1\r\n";
    // An IPv6 literal is bracketed ("::1" becomes "[::1]"); the port is added only when it differs
    // from the scheme's default, so https on 8443 gives "h:8443" but on 443 just "h".
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port(defaultPort(m_url)) != defaultPort(m_url))
        host += ':' + QByteArray::number(m_url.port());
    out += "Host: " + host + "\r\n";
    if (!m_proxyAuthorization.isEmpty())
        out += "Proxy-Authorization: " + m_proxyAuthorization + "\r\n";
    for (const QByteArray& name : names) {
        // Names compare in lower case, so the caller's "Content-Length" or "HOST" is dropped just
        // the same.
        const QByteArray lower = name.toLower();
        // The framing and the connection are this exchange's own.
        if (lower == "host" || lower == "content-length" || lower == "proxy-authorization" || lower == "connection" || lower == "transfer-encoding" ||
            lower == "accept-encoding")
            continue;
        // Past the origin, Authorization, Cookie and apikey are dropped in any case.
        if (!ownOrigin && (lower == "authorization" || lower == "cookie" || lower == "apikey"))
            continue;
        out += name + ": " + m_request.rawHeader(name) + "\r\n";
    }
    // Any body gets its length, and every verb but GET and HEAD gets one even with no body: a
    // bodiless POST sends "Content-Length: 0".
    if (!m_requestBody.isEmpty() || (m_verb != "GET" && m_verb != "HEAD"))
        out += "Content-Length: " + QByteArray::number(m_requestBody.size()) + "\r\n";
    // Identity means the body arrives exactly as sent, and close means each exchange has a
    // connection of its own, whose end also ends an untilClose body.
    out += "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";
    out += m_requestBody;
    // Set before writing, so input that comes back is parsed as a head.
    m_stage = Stage::head;
    m_socket->write(out);
}

void HttpWireExchange::readSocket() {
    if (m_finished || !m_socket)
        return;
    if (m_silence)
        m_silence->start();
    // One read at a time, each decoded before the next: the undecoded input never grows past a
    // read (and a head).
    while (m_socket && m_socket->bytesAvailable() > 0) {
        // With the socket's buffer the same size, m_input holds at most one read plus what was
        // left over.
        m_input += m_socket->read(kReadChunkBytes);
        // False when the exchange ended or a redirect replaced the socket; reading stops so that
        // the new leg's socket is not drained here.
        if (!parse())
            return;
    }
}

// Returns true to ask for more input, and false once the exchange ended or moved to a new leg.
bool HttpWireExchange::parse() {
    while (!m_finished) {
        switch (m_stage) {
        case Stage::idle:
        case Stage::connecting:
        case Stage::done:
            // Nothing to decode before the request is sent or after the end.
            return !m_finished;
        case Stage::head: {
            // A head that took input but left the stage unchanged was an interim 1xx answer; the
            // loop goes on to parse the next head from what remains.
            const qsizetype before = m_input.size();
            if (!parseHead())
                return false;
            if (m_stage == Stage::head && m_input.size() == before)
                return true; // the head is not complete yet
            break;
        }
        case Stage::body:
            if (m_framing == Framing::chunked)
                return parseChunked();
            if (m_input.isEmpty())
                return true;
            if (m_framing == Framing::length) {
                // With 10 bytes announced left and 25 buffered, 10 are delivered and the answer
                // completes; the other 15 are dropped.
                const qint64 take = std::min<qint64>(m_lengthLeft, m_input.size());
                if (!deliver(m_input.constData(), take))
                    return false;
                m_lengthLeft -= take;
                m_input.remove(0, take);
                if (m_lengthLeft == 0) {
                    complete();
                    return false;
                }
                return true;
            }
            // Until close, everything that comes is body.
            if (!deliver(m_input.constData(), m_input.size()))
                return false;
            m_input.clear();
            return true;
        }
    }
    return false;
}

bool HttpWireExchange::parseHead() {
    // Waits for the blank line ending the head, never buffering more than kMaxHeadBytes of it.
    const qsizetype end = m_input.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_input.size() > kMaxHeadBytes) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's head is larger than %1 KB").arg(kMaxHeadBytes / 1024));
            return false;
        }
        return true;
    }
    if (end > kMaxHeadBytes) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's head is larger than %1 KB").arg(kMaxHeadBytes / 1024));
        return false;
    }
    // Split on "\n" alone; the "\r" ending each line is trimmed below.
    const QList<QByteArray> lines = m_input.left(end).split('\n');
    // What follows the head's blank line stays in m_input as body or as the next head.
    m_input.remove(0, end + 4);
    // "HTTP/1.1 404 Not Found" gives 404 and the reason "Not Found"; another version, or a missing
    // or non-numeric status, is no HTTP answer.
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server's answer is not HTTP"));
        return false;
    }
    // An interim answer's own fields are not read.
    if (status >= 100 && status < 200) {
        // An interim answer; the real one follows, after a handful at most.
        if (++m_interimAnswers > kMaxInterimAnswers) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server sent interim answers without end"));
            return false;
        }
        return true;
    }
    m_head.status = status;
    m_reason = QString::fromLatin1(statusLine.mid(2).join(' ')).trimmed();
    m_framing = Framing::untilClose;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A line with no name before a colon is skipped, not refused.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            const qint64 length = value.toLongLong(&ok);
            // Repeated lengths must agree: "5" twice is kept, "5" then "6" fails, as does a
            // negative or non-numeric one.
            if (!ok || length < 0 || (m_head.contentLength && *m_head.contentLength != length)) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer announced an invalid length"));
                return false;
            }
            m_head.contentLength = length;
        } else if (name == "transfer-encoding") {
            // Lines of one field make one list.
            if (!m_transferEncoding.isEmpty())
                m_transferEncoding += ',';
            m_transferEncoding += value.toLower();
        } else if (name == "location") {
            m_location = value;
        }
    }
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    // With no policy set the default is NoLessSafe; sendHttpRequest sets SameOrigin on a request
    // that has none.
    const auto policy = m_request.attribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy).toInt();
    // A redirect without Location, or under a manual policy, is handed back as the answer itself.
    if (redirect && !m_location.isEmpty() && policy != QNetworkRequest::ManualRedirectPolicy)
        return followRedirect(m_url.resolved(QUrl::fromEncoded(m_location)));
    return beginBody();
}

bool HttpWireExchange::beginBody() {
    m_stage = Stage::body;
    const int status = *m_head.status;
    // A HEAD answer, a 204 and a 304 have no body, whatever their head announces.
    if (m_verb == "HEAD" || status == 204 || status == 304) {
        complete();
        return false;
    }
    if (!m_transferEncoding.isEmpty()) {
        // The request asks for identity: chunked, alone, is the only coding to be read.
        QList<QByteArray> codings;
        for (const QByteArray& coding : m_transferEncoding.split(','))
            if (const QByteArray trimmed = coding.trimmed(); !trimmed.isEmpty())
                codings << trimmed;
        // Exactly one "chunked" is read: "gzip, chunked" or "chunked, chunked" fail. Chunked
        // framing overrides any announced length, which is dropped from the head.
        if (codings != QList<QByteArray>{"chunked"}) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's transfer coding is not supported"));
            return false;
        }
        m_framing = Framing::chunked;
        m_chunkStage = ChunkStage::size;
        m_head.contentLength.reset();
    } else if (m_head.contentLength) {
        m_framing = Framing::length;
        m_lengthLeft = *m_head.contentLength;
        // An announced length past the cap fails, marked exceeded, before any of the body is read.
        if (m_lengthLeft > m_maxBytes) {
            m_exceeded = true;
            fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
            return false;
        }
        if (m_lengthLeft == 0) {
            complete();
            return false;
        }
        // The whole announced body, already known to fit the cap, is reserved once.
        if (!m_sink)
            m_body.reserve(m_lengthLeft);
    } else {
        m_framing = Framing::untilClose;
    }
    return true;
}

// Always returns false: the current leg is over whether the redirect is followed or refused.
bool HttpWireExchange::followRedirect(const QUrl& location) {
    const auto policy = m_request.attribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy).toInt();
    if (!location.isValid() || !handles(location)) {
        fail(QNetworkReply::ProtocolUnknownError, QStringLiteral("The answer redirected to an unsupported address"));
        return false;
    }
    // The budget counts down across the whole chain; with a limit of 0 the first redirect fails.
    if (m_redirectsLeft <= 0) {
        fail(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects"));
        return false;
    }
    const bool lessSafe = isHttps(m_url) && !isHttps(location);
    // SameOrigin compares with the current leg, NoLessSafe refuses only https to http; any other
    // policy follows without a check here.
    if ((policy == QNetworkRequest::SameOriginRedirectPolicy && !sameOrigin(m_url, location)) ||
        (policy == QNetworkRequest::NoLessSafeRedirectPolicy && lessSafe)) {
        fail(QNetworkReply::InsecureRedirectError, QStringLiteral("Insecure redirect"));
        return false;
    }
    --m_redirectsLeft;
    const int status = *m_head.status;
    // A 303 always, and a 301 or 302 after POST, turn the next leg into a bodiless GET (HEAD stays
    // HEAD) without Content-Type; 307 and 308 resend the same verb and body.
    if (status == 303 || ((status == 301 || status == 302) && m_verb == "POST")) {
        if (m_verb != "HEAD")
            m_verb = "GET";
        m_requestBody.clear();
        m_request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    }
    m_request.setUrl(location);
    // The current answer's body is never read: connectTo drops its socket and input.
    connectTo(location);
    return false;
}

bool HttpWireExchange::parseChunked() {
    while (!m_finished) {
        switch (m_chunkStage) {
        case ChunkStage::size: {
            const qsizetype end = m_input.indexOf("\r\n");
            if (end < 0) {
                // A size line without its end past 1024 bytes is refused rather than buffered
                // further.
                if (m_input.size() > 1024) {
                    fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's chunk header is malformed"));
                    return false;
                }
                return true;
            }
            QByteArrayView line(m_input.constData(), end);
            // Extensions after ";" are ignored: "1a;name=x" gives 26.
            if (const qsizetype extension = line.indexOf(';'); extension >= 0)
                line = line.first(extension);
            const qint64 size = chunkSize(line.trimmed());
            // The line goes before the check; a malformed one ends the exchange anyway.
            m_input.remove(0, end + 2);
            if (size < 0) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's chunk header is malformed"));
                return false;
            }
            // The zero-size chunk ends the data; trailers follow.
            if (size == 0) {
                m_chunkStage = ChunkStage::trailers;
                m_trailerBytes = 0;
                break;
            }
            // A chunk announced past the cap ends the exchange before any of it is read.
            if (size > m_maxBytes - m_bytesRead) {
                m_exceeded = true;
                fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
                return false;
            }
            // The chunk already fits what is left of the cap; deliver checks it again as it
            // arrives.
            m_chunkLeft = size;
            m_chunkStage = ChunkStage::data;
            break;
        }
        case ChunkStage::data: {
            if (m_input.isEmpty())
                return true;
            // A chunk may arrive over several reads; each part is delivered as it comes.
            const qint64 take = std::min<qint64>(m_chunkLeft, m_input.size());
            if (!deliver(m_input.constData(), take))
                return false;
            m_input.remove(0, take);
            m_chunkLeft -= take;
            if (m_chunkLeft == 0)
                m_chunkStage = ChunkStage::dataEnd;
            break;
        }
        case ChunkStage::dataEnd:
            // Waits until both bytes after the chunk's data are there before judging them.
            if (m_input.size() < 2)
                return true;
            if (!m_input.startsWith("\r\n")) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's chunk is malformed"));
                return false;
            }
            m_input.remove(0, 2);
            m_chunkStage = ChunkStage::size;
            break;
        case ChunkStage::trailers: {
            // Trailer lines are read and discarded until an empty one, which completes the answer;
            // together they are bounded by kMaxHeadBytes, like a head.
            const qsizetype end = m_input.indexOf("\r\n");
            if (end < 0) {
                if (m_trailerBytes + m_input.size() > kMaxHeadBytes) {
                    fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's trailers are too large"));
                    return false;
                }
                return true;
            }
            m_input.remove(0, end + 2);
            m_trailerBytes += end + 2;
            if (end == 0) {
                complete();
                return false;
            }
            if (m_trailerBytes > kMaxHeadBytes) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer's trailers are too large"));
                return false;
            }
            break;
        }
        }
    }
    return false;
}

// Every body byte of every framing passes here, counted against the cap before it goes to the sink
// or the body.
bool HttpWireExchange::deliver(const char* data, qint64 size) {
    if (size <= 0)
        return true;
    // Compared as a subtraction so m_bytesRead plus size never overflows: with a cap of 100 and 90
    // read, 10 bytes are taken and 11 fail, keeping none of them.
    if (size > m_maxBytes - m_bytesRead) {
        m_exceeded = true;
        fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
        return false;
    }
    m_bytesRead += size;
    if (m_sink) {
        // The sink gets a copy of the bytes and the head as it stands; a refusal ends the exchange
        // with the cancel code, marked sinkRefused.
        if (!m_sink(QByteArray(data, size), m_head)) {
            m_sinkRefused = true;
            fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
            return false;
        }
        return true;
    }
    // Without an announced length, room for the whole cap at once: growing step by step would copy
    // the body each time, the old and the new block both resident; pages never written cost nothing.
    if (m_body.capacity() < m_bytesRead && m_maxBytes <= kMaxReservedBytes)
        m_body.reserve(m_maxBytes);
    m_body.append(data, size);
    return true;
}

void HttpWireExchange::socketClosed() {
    if (m_finished)
        return;
    // What the socket still holds is the end of the answer.
    if (m_socket && m_socket->bytesAvailable() > 0) {
        readSocket();
        if (m_finished)
            return;
    }
    // Only a body framed until close ends properly with the connection; a close in the head,
    // mid-chunk or short of the announced length is a failure.
    if (m_stage == Stage::body && m_framing == Framing::untilClose) {
        complete();
        return;
    }
    fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed before the whole answer arrived"));
}

void HttpWireExchange::socketFailed(QAbstractSocket::SocketError error) {
    if (m_finished || !m_socket)
        return;
    // Routed to socketClosed, so an until-close body completes whichever of the two signals comes
    // first.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        socketClosed();
        return;
    }
    fail(errorForSocket(error), m_socket->errorString());
}

// Reports cancellation, not TimeoutError.
void HttpWireExchange::silenceTimedOut() {
    // As the network client ends a transfer that timed out.
    fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

void HttpWireExchange::fail(QNetworkReply::NetworkError error, const QString& text) {
    // The first end wins: fail and complete both set m_finished, so finished is emitted once.
    if (m_finished)
        return;
    m_error = error;
    m_errorString = text;
    m_finished = true;
    m_stage = Stage::done;
    closeSocket();
    if (m_silence)
        m_silence->stop();
    Q_EMIT finished();
}

void HttpWireExchange::complete() {
    if (m_finished)
        return;
    const QNetworkReply::NetworkError statusError = m_head.status ? errorForStatus(*m_head.status) : QNetworkReply::NoError;
    if (statusError != QNetworkReply::NoError) {
        m_error = statusError;
        m_errorString = QStringLiteral("Error transferring %1 - server replied: %2")
                            .arg(m_url.toDisplayString(QUrl::RemoveUserInfo),
                                 m_reason.isEmpty() ? QString::number(*m_head.status) : m_reason);
    }
    m_answered = true;
    m_finished = true;
    m_stage = Stage::done;
    // Bytes past the end of the answer are dropped.
    m_input.clear();
    closeSocket();
    if (m_silence)
        m_silence->stop();
    Q_EMIT finished();
}

void HttpWireExchange::closeSocket() {
    if (!m_socket)
        return;
    QAbstractSocket* socket = std::exchange(m_socket, nullptr);
    // Disconnected first, so the abort raises no disconnected or error signal into this exchange.
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    // It may be closing from inside one of its own signals.
    socket->deleteLater();
}

} // namespace cadrix
