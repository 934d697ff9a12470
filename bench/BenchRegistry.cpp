/*
 * Benchmarks are kept by name in a map built inside a function, so static registrations from other
 * files can insert before anything looks them up.
 */
#include "BenchRegistry.h"

#include <QMap>

namespace cadrix::bench {

namespace {
QMap<QString, BenchFunction>& registry() {
    static QMap<QString, BenchFunction> map;
    return map;
}
} // namespace

BenchRegistration::BenchRegistration(const char* name, BenchFunction function) {
    registry().insert(QString::fromUtf8(name), std::move(function));
}

QStringList benchNames() { return registry().keys(); }

BenchFunction benchNamed(const QString& name) { return registry().value(name); }

} // namespace cadrix::bench
