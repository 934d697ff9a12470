// Phase 1: one model request per batch of pages, asking what each page is about.
#include "graph/AITopicService.h"

#include "backend/ModelProxy.h"
#include "backend/ModelRoute.h"
#include "graph/TopicPrompts.h"
#include "platform/Json.h"
#include "platform/Log.h"

#include <QJsonParseError>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace cadrix {

namespace {

// Text of `bytes` when they are valid UTF-8.
std::optional<QString> utf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Positions of the user-perceived character boundaries of `text`, 0 and its length included.
QList<qsizetype> graphemeBoundaries(const QString& text) {
    QList<qsizetype> positions{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        positions.append(finder.position());
    if (positions.last() != text.size())
        positions.append(text.size());
    return positions;
}

// The first `count` user-perceived characters.
QString firstCharacters(const QString& text, qsizetype count) {
    const QList<qsizetype> b = graphemeBoundaries(text);
    return count + 1 < b.size() ? text.left(b[count]) : text;
}

// Why the answer is not a list of page objects.
QString decodingError(const QJsonValue& answer) {
    if (!answer.isArray())
        return QStringLiteral("The answer is not a JSON array of pages");
    const QJsonArray pages = answer.toArray();
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (!pages[i].isObject())
            return QStringLiteral("Page %1 of the answer is not a JSON object").arg(i);
        for (const char* key : {"url", "primaryTopic", "category", "title"}) {
            const QJsonValue value = pages[i].toObject().value(QLatin1String(key));
            if (!value.isString())
                return QStringLiteral("Page %1 of the answer %2 \"%3\"")
                    .arg(QString::number(i), value.isUndefined() ? QStringLiteral("has no") : QStringLiteral("has no text for"),
                         QLatin1String(key));
        }
    }
    return QStringLiteral("The answer could not be decoded");
}

// The body of a refused answer as it goes into the log: its UTF-8 text, cut after 2,000 characters
// with the whole size added, or "(unreadable)" when it is not UTF-8. It is decoded piece by piece
// and only its head is kept, so a 50 MB error page costs no more than a short one.
QString loggedBody(const QByteArray& body) {
    constexpr qsizetype kCharacters = 2000;
    constexpr qsizetype kKept = kCharacters * 8; // code units: room for 2,000 characters of any script
    constexpr qsizetype kPiece = 64 * 1024;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString kept;
    bool dropped = false;
    for (qsizetype at = 0; at < body.size(); at += kPiece) {
        QString part = decoder(QByteArrayView(body).sliced(at, std::min(kPiece, body.size() - at)));
        const qsizetype room = kKept - kept.size();
        if (part.size() > room) {
            dropped = true;
            part.truncate(room);
        }
        kept += part;
    }
    if (decoder.hasError())
        return QStringLiteral("(unreadable)");
    const QString head = firstCharacters(kept, kCharacters);
    if (!dropped && head.size() == kept.size())
        return kept;
    return head + QStringLiteral("… (%1 bytes in all)").arg(body.size());
}

void logBodySize(const ModelProxyOutcome& outcome) {
    logLine(QStringLiteral("✅ [AITopicService] HTTP ") + QString::number(outcome.statusCode) + QStringLiteral(" — ") +
            QString::number(outcome.rawBody.size()) + QStringLiteral(" bytes"));
}

} // namespace

QUrl AITopicService::apiBase() { return modelProxyEndpoint(ModelRoute::kGrokProxyPath); }

QString AITopicService::pageListText(const QList<HistoryEntry>& batch) {
    QStringList items;
    items.reserve(batch.size());
    for (const HistoryEntry& entry : batch)
        items.append(QStringLiteral("URL: ") + normalizedURL(entry.url()) + QStringLiteral("\nTitle: ") +
                     (entry.title().isEmpty() ? QStringLiteral("(no title)") : entry.title()));
    return QStringLiteral("Pages visited:\n\n") + items.join(QStringLiteral("\n---\n"));
}

QCoro::Task<std::optional<QList<URLTopicResponse>>> AITopicService::extractURLTopics(QList<HistoryEntry> batch) {
    ModelProxyRequest request;
    request.endpoint = apiBase();
    request.model = model;
    request.systemPrompt = topicSystemPrompt();
    request.userText = pageListText(batch);
    request.temperature = 0.1;
    request.extras = QJsonObject{{QStringLiteral("max_tokens"), 16384}};
    request.timeout = ModelProxyRequest::kTopicExtractionTimeout;
    const ModelProxyOutcome outcome = co_await sendModelProxyRequest(std::move(request));

    using Kind = ModelProxyOutcome::Kind;
    switch (outcome.kind) {
    case Kind::bodyNotSerializable:
    case Kind::transportFailed:
    case Kind::noAccessToken:
        logLine(QStringLiteral("❌ [AITopicService] Error: ") + outcome.error);
        co_return std::nullopt;
    case Kind::noBackend: // said once for the whole run
        co_return std::nullopt;
    case Kind::notHTTP:
        logLine(QStringLiteral("❌ [AITopicService] No HTTP response"));
        co_return std::nullopt;
    case Kind::badStatus:
        logLine(QStringLiteral("❌ [AITopicService] HTTP ") + QString::number(outcome.statusCode) + QStringLiteral(": ") +
                loggedBody(outcome.rawBody));
        co_return std::nullopt;
    case Kind::unexpectedShape: {
        logBodySize(outcome);
        QJsonParseError parseError{};
        QJsonDocument::fromJson(outcome.rawBody, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            logLine(QStringLiteral("❌ [AITopicService] Error: ") + parseError.errorString());
        else
            logLine(QStringLiteral("❌ [AITopicService] Unexpected JSON shape: ") +
                    firstCharacters(utf8Text(outcome.rawBody).value_or(QString()), 500));
        co_return std::nullopt;
    }
    case Kind::success:
        break;
    }

    logBodySize(outcome);
    const QList<qsizetype> boundaries = graphemeBoundaries(outcome.content);
    const qsizetype characters = boundaries.size() - 1;
    const qsizetype tailStart = characters > 100 ? boundaries[characters - 100] : 0;
    logLine(QStringLiteral("📦 [AITopicService] Grok content length: ") + QString::number(characters) +
            QStringLiteral(" chars, last 100: ") + outcome.content.mid(tailStart));

    QJsonParseError parseError{};
    const QJsonDocument answer = QJsonDocument::fromJson(outcome.data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        logLine(QStringLiteral("❌ [AITopicService] Error: ") + parseError.errorString());
        co_return std::nullopt;
    }
    const QJsonValue value = answer.isArray() ? QJsonValue(answer.array()) : QJsonValue(answer.object());
    std::optional<QList<URLTopicResponse>> responses = json::decodeArray<URLTopicResponse>(value, URLTopicResponse::fromJson);
    if (!responses)
        logLine(QStringLiteral("❌ [AITopicService] Error: ") + decodingError(value));
    co_return responses;
}

} // namespace cadrix
