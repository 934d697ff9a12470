#include "ui/KeyboardFocus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>

namespace cadrix {

namespace {
// Notes whether the application's latest input came from the keyboard or from a pointer.
class LastInput final : public QObject {
public:
    LastInput() { QCoreApplication::instance()->installEventFilter(this); }

    bool wasKey = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            wasKey = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            wasKey = false;
            break;
        default:
            break;
        }
        return false;
    }
};

QPointer<LastInput>& tracker() {
    static QPointer<LastInput> instance;
    return instance;
}
} // namespace

void watchInputForKeyboardFocus() {
    if (!tracker() && QCoreApplication::instance()) {
        tracker() = new LastInput;
        tracker()->setParent(QCoreApplication::instance()); // freed with the application
    }
}

bool isKeyboardFocus(const QFocusEvent* event) {
    const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    watchInputForKeyboardFocus();
    return tabbed && tracker() && tracker()->wasKey;
}

} // namespace cadrix
