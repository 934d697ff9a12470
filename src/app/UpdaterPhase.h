#pragma once

#include "app/AppcastItem.h"

#include <QString>

namespace cadrix {

// The step of updating the application is in. Only the steps that carry values use the fields:
// `available` the offered item, `downloading` the byte counts, `extracting` the progress, `error`
// the message.
struct UpdaterPhase {
    enum class Kind { idle, checking, available, downloading, extracting, readyToInstall, installing, installedAndRelaunched, upToDate, error };

    Kind kind = Kind::idle;
    AppcastItem item;
    quint64 bytesReceived = 0;
    quint64 expected = 0;
    double progress = 0;
    QString message;

    static UpdaterPhase of(Kind kind) {
        UpdaterPhase phase;
        phase.kind = kind;
        return phase;
    }
    static UpdaterPhase available(AppcastItem item) {
        UpdaterPhase phase = of(Kind::available);
        phase.item = std::move(item);
        return phase;
    }
    static UpdaterPhase downloading(quint64 bytesReceived, quint64 expected) {
        UpdaterPhase phase = of(Kind::downloading);
        phase.bytesReceived = bytesReceived;
        phase.expected = expected;
        return phase;
    }
    static UpdaterPhase extracting(double progress) {
        UpdaterPhase phase = of(Kind::extracting);
        phase.progress = progress;
        return phase;
    }
    static UpdaterPhase error(QString message) {
        UpdaterPhase phase = of(Kind::error);
        phase.message = std::move(message);
        return phase;
    }

    bool operator==(const UpdaterPhase&) const = default;
};

} // namespace cadrix
