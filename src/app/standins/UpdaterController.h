#pragma once

#include <QObject>

namespace cadrix {

// Stand-in until updating arrives: the controller the application owns, which never leaves idle
// and never shows the "updater" strip.
class UpdaterController : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, checking, available, downloading, extracting, readyToInstall, installing, installedAndRelaunched, upToDate, error };
    Q_ENUM(Phase)

    explicit UpdaterController(QObject* parent = nullptr) : QObject(parent) {}

    Phase phase() const { return Phase::idle; }
    void installUpdate() {}
    void retryCheck() {}
    void resetToIdle() {}

signals:
    void phaseChanged();
};

} // namespace cadrix
