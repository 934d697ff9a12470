#pragma once

#include "StandInBackend.h"
#include "StandInSearchModel.h"
#include "TestClock.h"
#include "TopicGraphTesting.h"
#include "backend/FileSessionStorage.h"
#include "backend/SupabaseService.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace cadrix::test {

// The stand-in backend with the search model, and a backend service on it that the application's
// model requests use while this object lives; `signedIn` gives it a session (and so a token).
struct SearchBackend {
    TestClock clock;
    StandInBackend backend{clock};
    StandInSearchModel model{backend};
    QTemporaryDir dir;
    std::unique_ptr<SupabaseService> service;

    explicit SearchBackend(bool signedIn = true) {
        if (!backend.listen())
            qFatal("The stand-in backend cannot listen");
        service = std::make_unique<SupabaseService>(backend.settings(),
                                                    std::make_unique<FileSessionStorage>(dir.filePath("session.json")), clock);
        SupabaseService::setShared(service.get());
        if (signedIn)
            QCoro::waitFor(service->signInAnonymously());
    }
    ~SearchBackend() { SupabaseService::setShared(nullptr); }
};

// An entry visited `minutesAgo` before the test clock's start.
inline HistoryEntry entryAt(const QString& url, const QString& title, int minutesAgo, qint64 visits = 1) {
    const QDateTime visit = QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC).addSecs(-qint64(minutesAgo) * 60);
    return makeEntry(url, title, visit, visits);
}

} // namespace cadrix::test
