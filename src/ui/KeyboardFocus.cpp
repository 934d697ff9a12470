#include "ui/KeyboardFocus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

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

QList<QWidget*> tabOrderOf(QWidget* widget) {
    QList<QWidget*> out;
    for (QWidget* w = widget; w && (w == widget || widget->isAncestorOf(w)); w = w->nextInFocusChain()) {
        out.append(w);
        if (w->nextInFocusChain() == widget)
            break;
    }
    return out;
}

void placeInTabOrder(QWidget* after, const QList<QWidget*>& widgets) {
    // Qt orders only widgets that take the focus; one that does not is given a policy for the move,
    // so that it keeps its place should it take the focus later.
    // A widget with a focus proxy hands a new policy on to its proxy as well (a scroll area's
    // viewport to the area): every proxy's own policy is kept too, and put back after its widget's.
    const auto ordered = [](QWidget* first, QWidget* second) {
        QList<std::pair<QWidget*, Qt::FocusPolicy>> policies;
        for (QWidget* widget : {first, second})
            for (QWidget* w = widget; w; w = w->focusProxy())
                policies.append({w, w->focusPolicy()});
        for (QWidget* widget : {first, second})
            if (widget->focusPolicy() == Qt::NoFocus)
                widget->setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(first, second);
        for (const auto& [widget, policy] : policies)
            widget->setFocusPolicy(policy);
    };
    QWidget* previous = after;
    for (QWidget* next : widgets) {
        if (previous->nextInFocusChain() != next)
            ordered(previous, next);
        previous = next;
    }
}

} // namespace cadrix
