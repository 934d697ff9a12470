#include "notifications/ToastPanelWindow.h"

#include "notifications/ToastNotificationManager.h"
#include "notifications/ToastNotificationView.h"
#include "ui/Animator.h"

#include <QGuiApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QSoundEffect>
#include <QWheelEvent>

#ifdef CADRIX_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

static void initSoundResource() { Q_INIT_RESOURCE(sounds); }

namespace cadrix {

ToastPanelWindow::ToastPanelWindow(std::function<void(double)> onSwipe, Clock* clock)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_onSwipe(std::move(onSwipe)),
      m_clock(clock),
      m_swipes(clock),
      m_composed(windowSystemComposes()) {
    initSoundResource();
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    if (m_composed) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    setWindowTitle(QStringLiteral("Norvo"));
    resize(int(ToastNotificationManager::panelWidth), 96);
}

ToastPanelWindow::~ToastPanelWindow() = default;

ToastNotificationView* ToastPanelWindow::cardView() const { return m_view; }

bool ToastPanelWindow::windowSystemComposes() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
#ifdef CADRIX_HAVE_XCB
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        xcb_connection_t* connection = x11->connection();
        if (!connection)
            return false;
        const QByteArray name = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
        if (!atom)
            return false;
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        const bool composed = owner && owner->owner != XCB_NONE;
        free(owner);
        free(atom);
        return composed;
    }
#endif
    return false;
}

void ToastPanelWindow::installCard(const ToastCard& card) {
    // A new card replaces the old one at once.
    delete m_view;
    const int height = int(std::ceil(card.height));
    resize(int(ToastNotificationManager::panelWidth), height);
    m_view = new ToastNotificationView(card, m_clock, this);
    m_view->setGeometry(0, 0, width(), height);
    if (!m_composed && QGuiApplication::platformName() == QLatin1String("xcb")) {
        QPainterPath shape;
        shape.addRoundedRect(m_view->cardRect(), 12, 12);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    m_view->show();
}

void ToastPanelWindow::place() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect visible = screen->availableGeometry();
    const int margin = int(ToastNotificationManager::screenMargin);
    move(visible.x() + visible.width() - width() - margin, visible.y() + visible.height() - height() - margin);
}

void ToastPanelWindow::stopAnimations() { Animator::stop(m_animation); }

void ToastPanelWindow::fadeIn(double seconds) {
    stopAnimations();
    setWindowOpacity(0);
    show();
    raise();
    m_animation = Animator::animate(this, Animation::easeOut(seconds), 0, 1, [this](qreal v) { setWindowOpacity(v); });
}

void ToastPanelWindow::fadeOut(double seconds, std::function<void()> completion) {
    stopAnimations();
    m_animation = Animator::animate(this, Animation::easeIn(seconds), windowOpacity(), 0,
                                    [this](qreal v) { setWindowOpacity(v); }, std::move(completion));
}

void ToastPanelWindow::swipeOut(double direction, double seconds, std::function<void()> completion) {
    stopAnimations();
    const QPoint start = pos();
    const qreal opacity = windowOpacity();
    const int offset = direction > 0 ? 120 : -120;
    m_animation = Animator::animate(
        this, Animation::easeIn(seconds), 0, 1,
        [this, start, opacity, offset](qreal v) {
            setWindowOpacity(opacity * (1 - v));
            move(start + QPoint(int(std::lround(offset * v)), 0));
        },
        std::move(completion));
}

void ToastPanelWindow::orderOut() {
    stopAnimations();
    hide();
}

void ToastPanelWindow::playSound() {
    // Without an audio output there is nothing to play, and nothing to report.
    if (QMediaDevices::defaultAudioOutput().isNull())
        return;
    if (!m_sound) {
        m_sound = new QSoundEffect(this);
        m_sound->setSource(QUrl(QStringLiteral("qrc:/sounds/notification.wav")));
    }
    m_sound->stop();
    m_sound->play();
}

void ToastPanelWindow::wheelEvent(QWheelEvent* event) {
    const bool gesture = event->phase() != Qt::NoScrollPhase;
    const qreal deltaX = event->pixelDelta().isNull() ? event->angleDelta().x() / 8.0 : event->pixelDelta().x();
    const SwipeAccumulator::Outcome outcome = m_swipes.feed(deltaX, gesture);
    if (!outcome.consumed) {
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    if (outcome.swipe && m_onSwipe) {
        const double direction = *outcome.swipe;
        QPointer<ToastPanelWindow> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, direction] {
                if (self && self->m_onSwipe)
                    self->m_onSwipe(direction);
            },
            Qt::QueuedConnection);
    }
}

} // namespace cadrix
