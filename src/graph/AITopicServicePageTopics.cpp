// Phase 1: one model request per batch of pages, asking what each page is about.
#include "graph/AITopicService.h"

#include "backend/ModelProxy.h"
#include "backend/ModelRoute.h"
#include "graph/TopicPrompts.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/PageAddress.h"

#include <QCoroFuture>
#include <QJsonParseError>
#include <QtConcurrent>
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

} // namespace

QUrl AITopicService::apiBase() { return modelProxyEndpoint(ModelRoute::kGrokProxyPath); }

QString AITopicService::pageListText(const QList<HistoryEntry>& batch) {
    QStringList items;
    items.reserve(batch.size());
    for (const HistoryEntry& entry : batch)
        items.append(QStringLiteral("URL: ") + normalizedURL(entry.url()) + QStringLiteral("\nTitle: ") +
                     (entry.title().isEmpty() ? QStringLiteral("(no title)") : PageAddress::titleWithoutQuery(entry.title(), entry.url())));
    return QStringLiteral("Pages visited:\n\n") + items.join(QStringLiteral("\n---\n"));
}

// The lines an answer gives and, when it decodes, its answers about the pages of the batch. Runs on
// a worker: a large answer (or error page) is parsed, decoded and cut for the log away from the
// window.
AITopicService::PageTopicsAnswer AITopicService::readPageTopicsAnswer(const ModelProxyOutcome& outcome,
                                                                    const QList<HistoryEntry>& batch) {
    PageTopicsAnswer read;
    const auto bodySize = [&outcome] {
        return QStringLiteral("✅ [AITopicService] HTTP ") + QString::number(outcome.statusCode) + QStringLiteral(" — ") +
               QString::number(outcome.rawBody.size()) + QStringLiteral(" bytes");
    };
    using Kind = ModelProxyOutcome::Kind;
    switch (outcome.kind) {
    case Kind::bodyNotSerializable:
    case Kind::transportFailed:
    case Kind::noAccessToken:
        read.lines.append(QStringLiteral("❌ [AITopicService] Error: ") + outcome.error);
        return read;
    case Kind::noBackend: // said once for the whole run
        return read;
    case Kind::notHTTP:
        read.lines.append(QStringLiteral("❌ [AITopicService] No HTTP response"));
        return read;
    case Kind::badStatus:
        read.lines.append(QStringLiteral("❌ [AITopicService] HTTP ") + QString::number(outcome.statusCode) + QStringLiteral(": ") +
                          PageAddress::forLog(loggedBody(outcome.rawBody)));
        return read;
    case Kind::unexpectedShape: {
        read.lines.append(bodySize());
        QJsonParseError parseError{};
        QJsonDocument::fromJson(outcome.rawBody, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            read.lines.append(QStringLiteral("❌ [AITopicService] Error: ") + parseError.errorString());
        else
            read.lines.append(QStringLiteral("❌ [AITopicService] Unexpected JSON shape: ") +
                              firstCharacters(PageAddress::forLog(utf8Text(outcome.rawBody).value_or(QString())), 500));
        return read;
    }
    case Kind::success:
        break;
    }

    read.lines.append(bodySize());
    const QList<qsizetype> boundaries = graphemeBoundaries(outcome.content);
    const qsizetype characters = boundaries.size() - 1;
    // The tail names pages: their titles and addresses show only when the developer asks.
    const QString shown = PageAddress::forLog(outcome.content);
    const QList<qsizetype> shownBoundaries = shown == outcome.content ? boundaries : graphemeBoundaries(shown);
    const qsizetype shownCharacters = shownBoundaries.size() - 1;
    const qsizetype tailStart = shownCharacters > 100 ? shownBoundaries[shownCharacters - 100] : 0;
    read.lines.append(QStringLiteral("📦 [AITopicService] Grok content length: ") + QString::number(characters) +
                      QStringLiteral(" chars, last 100: ") + shown.mid(tailStart));

    QJsonParseError parseError{};
    const QJsonDocument answer = QJsonDocument::fromJson(outcome.data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        read.lines.append(QStringLiteral("❌ [AITopicService] Error: ") + parseError.errorString());
        return read;
    }
    const QJsonValue value = answer.isArray() ? QJsonValue(answer.array()) : QJsonValue(answer.object());
    const std::optional<QList<URLTopicResponse>> responses = json::decodeArray<URLTopicResponse>(value, URLTopicResponse::fromJson);
    if (!responses) {
        read.lines.append(QStringLiteral("❌ [AITopicService] Error: ") + decodingError(value));
        return read;
    }
    read.answers = answersForPages(batch, *responses);
    return read;
}

QList<URLTopicResponse> AITopicService::answersForPages(const QList<HistoryEntry>& batch, const QList<URLTopicResponse>& answers) {
    // The pages of the batch by the address the model saw, in batch order.
    QHash<QString, QStringList> pagesBySentAddress;
    for (const HistoryEntry& entry : batch)
        pagesBySentAddress[normalizedURL(entry.url())].append(entry.url());
    QHash<QString, qsizetype> answered;
    QList<URLTopicResponse> kept;
    kept.reserve(std::min(answers.size(), batch.size()));
    for (const URLTopicResponse& answer : answers) {
        const QString sent = normalizedURL(answer.url);
        const auto pages = pagesBySentAddress.constFind(sent);
        if (pages == pagesBySentAddress.constEnd())
            continue; // a page nobody asked about
        qsizetype& n = answered[sent];
        if (n >= pages->size())
            continue; // more answers than pages sent with that address
        URLTopicResponse page = answer;
        page.url = pages->at(n++);
        kept.append(std::move(page));
    }
    return kept;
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
    ModelProxyOutcome outcome = co_await sendModelProxyRequest(std::move(request));
    auto reading = QtConcurrent::run([outcome = std::move(outcome), batch = std::move(batch)] { return readPageTopicsAnswer(outcome, batch); });
    const PageTopicsAnswer read = co_await reading;
    for (const QString& line : read.lines)
        logLine(line);
    co_return read.answers;
}

} // namespace cadrix
