#pragma once

#include "StandInBackend.h"
#include "StandInSuggestionModel.h"
#include "StandInTopicModel.h"
#include "backend/BackendSettings.h"
#include "platform/Clock.h"

#include <QObject>
#include <QThread>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>

namespace cadrix::bench {

// CPU time of `clock` (a process or thread CPU clock) in milliseconds.
double cpuMs(clockid_t clock);

// The stand-in backend with its topic model (and, behind it, the to-do and insight model) on a
// thread of its own, so that its work is not counted as ours; every topic answer leaves `latency`
// after its request arrived.
class StandInThread {
public:
    explicit StandInThread(std::chrono::milliseconds latency);
    ~StandInThread();
    BackendSettings settings() const { return m_settings; }
    // The stand-in thread's CPU time so far.
    double threadCpuMs();
    // The model requests answered since the last call.
    int requests();
    // Answers page topic requests with `script` (run on the stand-in's thread) from now on.
    void setPageTopicScript(test::StandInTopicModel::Script script);

private:
    void onThread(const std::function<void()>& work);

    QThread m_thread;
    QObject m_context;
    SystemClock m_clock;
    std::unique_ptr<test::StandInBackend> m_backend;
    std::unique_ptr<test::StandInTopicModel> m_model;
    std::unique_ptr<test::StandInSuggestionModel> m_suggestions;
    BackendSettings m_settings;
};

} // namespace cadrix::bench
