#pragma once

#include <QObject>

namespace cadrix {

// Lets whoever started an HTTP exchange end it early: cancel() aborts the request in flight, or
// keeps it from being sent at all, and the exchange ends as a transport failure. One cancellation
// may serve several exchanges in turn; once cancelled it stays cancelled. Main thread.
class HttpCancellation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void cancel();
    bool isCancelled() const { return m_cancelled; }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

} // namespace cadrix
