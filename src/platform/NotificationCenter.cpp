/*
 * One process-wide QObject relays each post as its posted signal. observe connects a lambda that
 * checks the name, so every observer receives every post and ignores the ones with other names.
 */
#include "platform/NotificationCenter.h"

namespace cadrix {

NotificationCenter& NotificationCenter::shared() {
    // Allocated once and never freed.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

QMetaObject::Connection NotificationCenter::observe(const QString& name, QObject* context, Handler handler) {
    return connect(this, &NotificationCenter::posted, context,
                   [name, handler = std::move(handler)](const QString& posted, const QVariantMap& info) {
                       if (posted == name)
                           handler(info);
                   });
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo) { emit posted(name, userInfo); }

} // namespace cadrix
