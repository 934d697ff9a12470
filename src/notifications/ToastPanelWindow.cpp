/*
 * Implements the toast panel as a top-level Qt widget that hosts one ToastNotificationView at a
 * time and positions itself against the primary screen's available area. Its fade and slide
 * animations all run through the single AnimatedValue in m_animation, so starting any animation,
 * or calling orderOut, stops the one before. Whether the window system composes is read once in
 * the constructor. That decides both the translucent attributes and, on plain X11, the rounded
 * mask set for each installed card. Wheel events feed a SwipeAccumulator, and a finished swipe
 * reaches the owner's callback on a later event-loop turn.
 */
#include "notifications/ToastPanelWindow.h"

#include "notifications/ToastNotificationManager.h"
#include "notifications/ToastNotificationView.h"
#include "ui/AnimatedValue.h"

#include <QGuiApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QSoundEffect>
#include <QWheelEvent>

#include <array>
#include <cstring>

#ifdef CADRIX_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped here and called from the
// constructor. It registers the resource that playSound loads its sound from.
static void initSoundResource() { Q_INIT_RESOURCE(sounds); }

namespace cadrix {

// The flags give a frameless, always-on-top tool window that refuses focus. m_composed is fixed
// here, so a compositor that starts or stops later does not change how the panel draws.
ToastPanelWindow::ToastPanelWindow(std::function<void(double)> onSwipe, Clock* clock)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_onSwipe(std::move(onSwipe)),
      m_clock(clock),
      m_swipes(clock),
      m_composed(windowSystemComposes()) {
    initSoundResource();
    // Together with the X11 no-focus hint, this keeps the show() in fadeIn from taking focus away
    // from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    // Translucency is only requested when something will blend it. Otherwise installCard cuts the
    // window to the card's shape instead.
    if (m_composed) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    setWindowTitle(QStringLiteral("Norvo"));
    // Initial size only; installCard resizes the height for each card.
    resize(int(ToastNotificationManager::panelWidth), 96);
}

ToastPanelWindow::~ToastPanelWindow() = default;

ToastNotificationView* ToastPanelWindow::cardView() const { return m_view; }

// Fixed at compile time: true exactly when the XCB code below is built in.
bool ToastPanelWindow::canAskX11Compositor() {
#ifdef CADRIX_HAVE_XCB
    return true;
#else
    return false;
#endif
}

#ifdef CADRIX_HAVE_XCB
namespace {
// Interns the atom, creating it on the server if needed. It yields XCB_ATOM_NONE only when no
// reply arrives, and it frees the reply, which XCB allocates with malloc.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Null when the application is not running on the X11 platform, or before a QGuiApplication
// exists.
xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
} // namespace
#endif

void ToastPanelWindow::joinAllWorkspaces() {
#ifdef CADRIX_HAVE_XCB
    xcb_connection_t* connection = x11Connection();
    // Requiring windowHandle() first means winId() is only read for a native window that already
    // exists, as it does in fadeIn after show().
    if (!connection || !windowHandle())
        return;
    const xcb_window_t window = xcb_window_t(winId());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return;
    // A mapped window changes its state through messages to the root window (the window manager
    // owns the properties then): "sticky" and the desktop 0xFFFFFFFF both mean every workspace.
    const auto send = [&](xcb_atom_t type, std::array<uint32_t, 5> data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        std::copy(data.begin(), data.end(), event.data.data32);
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    };
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = internAtom(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    // Message layout: action, first property, second property, source. add requests adding the
    // state, and normalSource marks the request as coming from an ordinary application.
    constexpr uint32_t add = 1, normalSource = 1, allDesktops = 0xFFFFFFFF;
    if (state != XCB_ATOM_NONE && sticky != XCB_ATOM_NONE)
        send(state, {add, sticky, 0, normalSource, 0});
    if (desktop != XCB_ATOM_NONE)
        send(desktop, {allDesktops, normalSource, 0, 0, 0});
    // Without the flush, the requests could wait in XCB's output buffer until some later request
    // is sent.
    xcb_flush(connection);
#endif
}

// Wayland always composes. On X11 a compositing manager owns the _NET_WM_CM_S0 selection, so an
// owner means translucency is blended. Only screen 0 is checked.
bool ToastPanelWindow::windowSystemComposes() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
#ifdef CADRIX_HAVE_XCB
    if (xcb_connection_t* connection = x11Connection()) {
        const xcb_atom_t atom = internAtom(connection, "_NET_WM_CM_S0");
        if (atom == XCB_ATOM_NONE)
            return false;
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr);
        const bool composed = owner && owner->owner != XCB_NONE;
        free(owner);
        return composed;
    }
#endif
    return false;
}

// Deleting through the QPointer does nothing if the view is already gone, because it then converts
// to null.
void ToastPanelWindow::installCard(const ToastCard& card) {
    // A new card replaces the old one at once.
    delete m_view;
    // Rounded up so a fractional height such as 96.4 gets a 97-pixel window and the card's last
    // row is not clipped.
    const int height = int(std::ceil(card.height));
    resize(int(ToastNotificationManager::panelWidth), height);
    m_view = new ToastNotificationView(card, m_clock, this);
    m_view->setGeometry(0, 0, width(), height);
    // Only uncomposed X11 gets the mask. The radius-12 rounded cardRect is flattened to an integer
    // polygon, and pixels outside it stop being part of the window.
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
    // The right and bottom edges sit screenMargin inside the available geometry, which excludes
    // docks and panels. With an available area of 0,0 1920×1040, width 320, height 96 and margin
    // 16, the panel moves to (1584, 928).
    move(visible.x() + visible.width() - width() - margin, visible.y() + visible.height() - height() - margin);
}

void ToastPanelWindow::stopAnimations() { AnimatedValue::stop(m_animation); }

// Opacity is zeroed before show() so no frame appears at full opacity. raise() also runs on an
// already visible panel, but the workspace request is sent only on the first show.
void ToastPanelWindow::fadeIn(double seconds) {
    stopAnimations();
    setWindowOpacity(0);
    const bool wasVisible = isVisible();
    show();
    raise();
    if (!wasVisible)
        joinAllWorkspaces();
    m_animation = AnimatedValue::run(this, Animation::easeOut(seconds), 0, 1, [this](qreal v) { setWindowOpacity(v); });
}

void ToastPanelWindow::fadeOut(double seconds, std::function<void()> completion) {
    stopAnimations();
    // Starts from the current opacity, so a fade-out that interrupts a fade-in continues from
    // where it is instead of jumping.
    m_animation = AnimatedValue::run(this, Animation::easeIn(seconds), windowOpacity(), 0,
                                    [this](qreal v) { setWindowOpacity(v); }, std::move(completion));
}

void ToastPanelWindow::swipeOut(double direction, double seconds, std::function<void()> completion) {
    stopAnimations();
    const QPoint start = pos();
    const qreal opacity = windowOpacity();
    // The step lambda computes from the captured start position and opacity, not from the previous
    // step. At v = 0.5, with opacity 1 and direction > 0, the panel is 60 points to the right at
    // half opacity.
    const int offset = direction > 0 ? 120 : -120;
    m_animation = AnimatedValue::run(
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
    // The effect is created on the first sound only. stop() before play() restarts the sound when
    // a new toast arrives while it is still playing.
    if (!m_sound) {
        m_sound = new QSoundEffect(this);
        m_sound->setSource(QUrl(QStringLiteral("qrc:/sounds/notification.wav")));
    }
    m_sound->stop();
    m_sound->play();
}

SwipeAccumulator::Source ToastPanelWindow::swipeSource(const QWheelEvent& event) {
    if (event.phase() != Qt::NoScrollPhase)
        return SwipeAccumulator::Source::gesture;
    // X11 gives touchpad scrolling no phases: pixel deltas from a touchpad device, or (the libinput
    // driver) only angle deltas, though not in whole notches.
    const QInputDevice* device = event.device();
    // Phaseless events are classified by the accumulator from three things: whether pixel deltas
    // exist, whether the device is a touchpad, and the raw angle deltas.
    return m_swipes.phaselessSource(!event.pixelDelta().isNull(),
                                    device && device->type() == QInputDevice::DeviceType::TouchPad,
                                    event.angleDelta().x(), event.angleDelta().y());
}

void ToastPanelWindow::wheelEvent(QWheelEvent* event) {
    // Angle deltas are in eighths of a degree, so one 120-unit wheel notch counts as 15.
    const qreal deltaX = event->pixelDelta().isNull() ? event->angleDelta().x() / 8.0 : event->pixelDelta().x();
    const SwipeAccumulator::Outcome outcome = m_swipes.feed(deltaX, swipeSource(*event));
    if (!outcome.consumed) {
        // Events the accumulator does not take, such as plain wheel scrolling, get QWidget's
        // default handling.
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    if (outcome.swipe && m_onSwipe) {
        const double direction = *outcome.swipe;
        // The callback is queued so it runs after this handler returns. The QPointer makes the
        // queued call do nothing if the window was destroyed in between.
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
