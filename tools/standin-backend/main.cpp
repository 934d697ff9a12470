// cadrix-standin-backend: the tests' stand-in backend as a program, so the application can run
// against it without the network. It serves anonymous sign-up, the configuration table and the
// model proxy functions on 127.0.0.1, and answers the topic graph's page topic and edge requests
// deterministically from what they ask, as it answers the to-do and insight requests, the history
// search, the knowledge graph's topic searches and the Day View's session summaries.
#include "StandInBackend.h"
#include "StandInGraphSearchModel.h"
#include "StandInSearchModel.h"
#include "StandInSessionModel.h"
#include "StandInSuggestionModel.h"
#include "StandInTopicModel.h"
#include "platform/Clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QJsonObject>
#include <cstdio>

using namespace cadrix;

// Parses the options into the backend's fault settings, attaches the models to one backend, and
// runs the event loop. Each model's handler logs one line per request and then clears the recorded
// requests. Bad option values exit with status 2, and a port that cannot be bound exits with 1.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Stand-in backend for running the application without the network.");
    parser.addHelpOption();
    // The default port is 54321; 0 lets the system pick one, and the address actually bound is
    // printed at startup.
    const QCommandLineOption portOption("port", "Port on 127.0.0.1 to listen on (0: any free port).", "port", "54321");
    const QCommandLineOption latencyOption("latency-ms", "Milliseconds every model answer waits.", "ms", "0");
    const QCommandLineOption faultOption(
        "fault", "Answer every model request with a fault: oversized, endless, redirect or many-items.", "kind");
    const QCommandLineOption faultFramingOption(
        "fault-framing", "How an endless answer is sent, as fast as the socket takes it: chunked or unframed.", "framing",
        "chunked");
    // The default oversized answer is 10 × 1024 × 1024 = 10,485,760 bytes.
    const QCommandLineOption faultBytesOption("fault-bytes", "Size of an oversized answer in bytes.", "bytes",
                                              QString::number(10 * 1024 * 1024));
    const QCommandLineOption faultItemsOption("fault-items", "Number of items of a many-items answer.", "count", "5000");
    const QCommandLineOption faultLocationOption("fault-location", "Where a redirect points.", "url",
                                                 "http://127.0.0.2:9/elsewhere");
    parser.addOption(portOption);
    parser.addOption(latencyOption);
    parser.addOptions({faultOption, faultFramingOption, faultBytesOption, faultItemsOption, faultLocationOption});
    // process exits on --help or an unknown option, before anything else is set up.
    parser.process(app);

    test::StandInBackend::Fault fault;
    const QString faultKind = parser.value(faultOption);
    using FaultKind = test::StandInBackend::Fault::Kind;
    // An empty kind, the value when --fault is absent, maps to none; any other unlisted spelling
    // is rejected.
    const QHash<QString, FaultKind> faultKinds{{"", FaultKind::none},
                                               {"oversized", FaultKind::oversized},
                                               {"endless", FaultKind::endless},
                                               {"redirect", FaultKind::redirect},
                                               {"many-items", FaultKind::manyItems}};
    if (!faultKinds.contains(faultKind)) {
        std::fprintf(stderr, "invalid --fault\n");
        return 2;
    }
    fault.kind = faultKinds.value(faultKind);
    const QString framing = parser.value(faultFramingOption);
    // The framing is checked even when no endless fault is asked for, so a bad value fails
    // whatever --fault says.
    if (framing != QLatin1String("chunked") && framing != QLatin1String("unframed")) {
        std::fprintf(stderr, "invalid --fault-framing\n");
        return 2;
    }
    fault.chunked = framing == QLatin1String("chunked");
    // Bytes and item counts are taken without checks; text that does not parse becomes 0.
    fault.bytes = parser.value(faultBytesOption).toLongLong();
    fault.count = parser.value(faultItemsOption).toInt();
    fault.location = QUrl(parser.value(faultLocationOption));
    // A many-items answer repeats one plain record; its keys suit the to-do and insight requests.
    fault.item = QJsonObject{{"title", "Same item"}, {"detail", "Again"}, {"category", "work"}, {"score", 9},
                             {"kind", "rabbit_hole"}};

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    bool latencyOk = false;
    const int latency = parser.value(latencyOption).toInt(&latencyOk);
    // toUInt turns away negative text but not values above 65535, so the range is checked here
    // before the cast to quint16.
    if (!portOk || port > 65535 || !latencyOk || latency < 0) {
        std::fprintf(stderr, "invalid --port or --latency-ms\n");
        return 2;
    }

    SystemClock clock;
    test::StandInBackend backend(clock);
    // The latency applies to every model answer; 0 answers without delay.
    backend.setModelLatency(std::chrono::milliseconds(latency));
    test::StandInTopicModel model(backend);
    test::StandInSuggestionModel suggestions(backend);
    // The history search, answered from the words of the question.
    test::StandInSearchModel search(backend);
    // Each handler reads the request it is told about, logs it, then clears both the model's and
    // the backend's records so they do not grow over a long run.
    QObject::connect(&search, &test::StandInSearchModel::requestArrived, &app, [&](int number) {
        std::printf("[standin] history search over %d entries\n", int(search.requests().value(number).entries.size()));
        std::fflush(stdout);
        search.clearRequests();
        backend.clearRequests();
    });
    test::StandInGraphSearchModel graphSearch(backend);
    QObject::connect(&graphSearch, &test::StandInGraphSearchModel::requestArrived, &app, [&] {
        // Index 0 holds the request just announced, as long as this handler cleared every earlier
        // one.
        std::printf("[standin] topic search for \"%s\"\n", qPrintable(graphSearch.requests().value(0).query));
        std::fflush(stdout);
        graphSearch.clearRequests();
        backend.clearRequests();
    });
    test::StandInSessionModel sessions(backend);
    QObject::connect(&sessions, &test::StandInSessionModel::requestArrived, &app, [&] {
        std::printf("[standin] session summary of %d pages\n", int(sessions.requests().value(0).pages.size()));
        std::fflush(stdout);
        sessions.clearRequests();
        backend.clearRequests();
    });
    // The fault is set before listening, so the first connection already sees it.
    backend.setProxyFault(fault);
    // Unlike the option errors, a failure to bind exits with status 1.
    if (!backend.listen(quint16(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    QObject::connect(&model, &test::StandInTopicModel::requestArrived, &app, [&](int number) {
        const test::StandInTopicModel::Request request = model.requests().value(number);
        // A topic request is in the page-topics phase or else in the edges phase, and the log line
        // says which.
        if (request.phase == test::StandInTopicModel::Phase::pageTopics)
            std::printf("[standin] page topics for %d pages\n", int(request.pages.size()));
        else
            std::printf("[standin] edges between %d nodes\n", int(request.nodeTopics.size()));
        std::fflush(stdout);
        // A long session would otherwise keep every request body.
        model.clearRequests();
        backend.clearRequests();
    });

    QObject::connect(&suggestions, &test::StandInSuggestionModel::requestArrived, &app, [&](int number) {
        const test::StandInSuggestionModel::Request request = suggestions.requests().value(number);
        // Each of the three suggestion kinds gets its own log line, and only to-dos and insights
        // report a node count.
        switch (request.kind) {
        case test::StandInSuggestionModel::Kind::todos:
            std::printf("[standin] to-dos for %d nodes\n", int(request.nodes.size()));
            break;
        case test::StandInSuggestionModel::Kind::singlePage:
            std::printf("[standin] a to-do for one page\n");
            break;
        case test::StandInSuggestionModel::Kind::insights:
            std::printf("[standin] insights for %d nodes\n", int(request.nodes.size()));
            break;
        }
        std::fflush(stdout);
        suggestions.clearRequests();
        backend.clearRequests();
    });

    // The printed URL carries the port actually bound, which matters when --port 0 was given.
    const QString url = backend.baseURL().toString();
    std::printf("Stand-in backend on %s\n", qPrintable(url));
    // Prints a ready command line for running the application against this address with the
    // backend's publishable key.
    std::printf("Run the application against it:\n  CADRIX_BACKEND_URL=%s CADRIX_BACKEND_KEY=%s make run\n", qPrintable(url),
                qPrintable(test::StandInBackend::kPublishableKey));
    std::fflush(stdout);
    // Runs until the process is stopped; every handler above runs from this loop.
    return app.exec();
}
