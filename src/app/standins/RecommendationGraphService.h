#pragma once

#include "history/BrowserHistoryService.h"

#include <QObject>
#include <QPointer>

namespace cadrix {

// Stand-in for the graph scheduling until it arrives: the start-up hands it the history service,
// and nothing is built yet.
class RecommendationGraphService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isBuilding READ isBuilding NOTIFY isBuildingChanged)
public:
    static RecommendationGraphService& shared() {
        static RecommendationGraphService* service = new RecommendationGraphService;
        return *service;
    }

    QPointer<BrowserHistoryService> historyServiceRef;

    bool isBuilding() const { return false; }
    bool hasBuiltToday() const { return false; }

    void start(BrowserHistoryService&) {}
    void observeWakeAndSleep(BrowserHistoryService&) {}
    void startEntryPolling(BrowserHistoryService&) {}

signals:
    void isBuildingChanged();
    // Observers re-read per-browser state (a browser switch announces itself through this).
    void changed();
};

} // namespace cadrix
