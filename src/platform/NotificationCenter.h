#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace cadrix {

// In-process notifications by their text names ("ordnexlabs099.Cadrix.startHistoryPipeline",
// "cadrixSwitchToTodoTab", ...). Observers are called on the posting thread, in the order they
// were added; an observer tied to a context object stops when that object is destroyed.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& shared();

    using Handler = std::function<void(const QVariantMap& userInfo)>;

    QMetaObject::Connection observe(const QString& name, QObject* context, Handler handler);
    void post(const QString& name, const QVariantMap& userInfo = {});

signals:
    void posted(const QString& name, const QVariantMap& userInfo);
};

} // namespace cadrix
