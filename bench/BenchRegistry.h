#pragma once

#include <QStringList>
#include <functional>

namespace cadrix::bench {

// A benchmark takes its command-line arguments (after its name) and returns an exit code.
using BenchFunction = std::function<int(const QStringList& args)>;

struct BenchRegistration {
    BenchRegistration(const char* name, BenchFunction function);
};

QStringList benchNames();
BenchFunction benchNamed(const QString& name);

} // namespace cadrix::bench

// Registers a benchmark from its own file: CADRIX_BENCH("history-load", runHistoryLoad);
#define CADRIX_BENCH(name, function) static ::cadrix::bench::BenchRegistration benchRegistration_##function(name, function)
