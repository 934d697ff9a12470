#pragma once

#include <QObject>

namespace cadrix {

// Stand-in until the to-do list arrives: the unseen count the tray menu reads, always 0 for now.
class TodoService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int unseenCount READ unseenCount NOTIFY unseenCountChanged)
public:
    static TodoService& shared() {
        static TodoService* service = new TodoService;
        return *service;
    }
    int unseenCount() const { return 0; }

signals:
    void unseenCountChanged();
};

} // namespace cadrix
