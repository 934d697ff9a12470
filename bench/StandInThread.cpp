#include "StandInThread.h"

namespace cadrix::bench {

double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

StandInThread::StandInThread(std::chrono::milliseconds latency) {
    m_thread.start();
    m_context.moveToThread(&m_thread);
    onThread([&] {
        m_backend = std::make_unique<test::StandInBackend>(m_clock);
        m_model = std::make_unique<test::StandInTopicModel>(*m_backend);
        m_model->setLatency(latency);
        m_suggestions = std::make_unique<test::StandInSuggestionModel>(*m_backend);
        m_backend->listen();
        m_settings = m_backend->settings();
    });
}

// The models are destroyed on their own thread before it quits.
StandInThread::~StandInThread() {
    onThread([&] {
        m_suggestions.reset();
        m_model.reset();
        m_backend.reset();
    });
    m_thread.quit();
    m_thread.wait();
}

double StandInThread::threadCpuMs() {
    double ms = 0;
    onThread([&] { ms = cpuMs(CLOCK_THREAD_CPUTIME_ID); });
    return ms;
}

int StandInThread::requests() {
    int n = 0;
    onThread([&] {
        n = int(m_model->requests().size());
        m_model->clearRequests();
        m_backend->clearRequests();
    });
    return n;
}

void StandInThread::setPageTopicScript(test::StandInTopicModel::Script script) {
    onThread([&] { m_model->setPageTopicScript(std::move(script)); });
}

void StandInThread::onThread(const std::function<void()>& work) {
    QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
}

} // namespace cadrix::bench
