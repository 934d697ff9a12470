/*
 * Exercises the toolkit widgets, starting with symbol images tinted and sized for the device pixel
 * ratio, and filled symbols whose tick is cut out. FadeStack must switch pages either at once or
 * through an animated fade. Label must shrink below its text width and recolour when the dark-mode
 * default flips, and Button must run its action only while enabled. KeyboardButton's focus ring
 * and its place in the Tab order inside a FadeStack are tested last. init gives each test a fresh
 * user-defaults store, so scheme changes do not carry over.
 */
#include "platform/UserDefaults.h"
#include "ui/Button.h"
#include "ui/FadeStack.h"
#include "ui/KeyboardButton.h"
#include "ui/Label.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace cadrix;

namespace {
// Makes the protected showsFocusRing readable from the tests; the empty paintEvent keeps drawing
// out of the focus tests.
class RingButton : public KeyboardButton {
public:
    using KeyboardButton::KeyboardButton;
    using KeyboardButton::showsFocusRing;

protected:
    void paintEvent(QPaintEvent*) override {}
};
} // namespace

class TestToolkitWidgets : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    void symbolsAreTintedAtTheirSize() {
        const QColor orange(255, 149, 0);
        // A 20-point symbol at scale 2.0 yields a 48×48 pixel image with a 24×24
        // device-independent size, so the symbol occupies a box larger than its point size.
        const QImage img = Symbols::image("xmark", 20, FontWeight::regular, orange, 2.0);
        QCOMPARE(img.size(), QSize(48, 48));
        QCOMPARE(img.deviceIndependentSize(), QSizeF(24, 24));
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = QColor::fromRgba(img.pixel(x, y));
                // Only fully opaque pixels must match the tint exactly; antialiased edge pixels
                // with partial alpha are left out.
                if (c.alpha() == 255) {
                    ++opaque;
                    QCOMPARE(c.rgb(), orange.rgb());
                }
            }
        // More than 40 opaque pixels shows the cross was actually drawn, not just a few stray
        // pixels.
        QVERIFY(opaque > 40);
        // An unknown symbol name yields a null image.
        QVERIFY(Symbols::image("no.such.symbol", 20, FontWeight::regular, orange).isNull());
    }

    void filledSymbolsAreCutOut() {
        // 24 points at 1x: one pixel per unit of the icon grid.
        const qreal size = 20;
        const QImage filled = Symbols::image("checkmark.circle.fill", size, FontWeight::regular, Qt::black);
        const QImage outline = Symbols::image("checkmark.circle", size, FontWeight::regular, Qt::black);
        // Inside the disc away from the tick: filled only in the filled symbol.
        QCOMPARE(qAlpha(filled.pixel(12, 6)), 255);
        QCOMPARE(qAlpha(outline.pixel(12, 6)), 0);
        // On the tick: the filled symbol shows the background through it.
        QCOMPARE(qAlpha(filled.pixel(11, 13)), 0);
        QVERIFY(qAlpha(outline.pixel(11, 13)) > 128);
    }

    void fadeStackSwitchesAtOnceOrAlongAnAnimation() {
        FadeStack stack;
        stack.resize(120, 200);
        auto* first = new QWidget;
        auto* second = new QWidget;
        stack.addWidget(first);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        QCOMPARE(stack.currentWidget(), first);

        QSignalSpy finished(&stack, &FadeStack::transitionFinished);
        // Without an animation the switch completes synchronously: the old page is hidden, the new
        // one fills the stack, and transitionFinished fires at once.
        stack.setCurrentWidget(second);
        QCOMPARE(stack.currentWidget(), second);
        QVERIFY(!stack.isTransitioning());
        QVERIFY(first->isHidden() && second->isVisible());
        QCOMPARE(second->geometry(), stack.rect());
        QCOMPARE(finished.count(), 1);

        // QPointer tracks whether the discarded page gets deleted once the fade ends.
        QPointer<QWidget> outgoing = second;
        auto* third = new QWidget;
        // While fading, the incoming page carries a graphics effect that is removed when the
        // transition finishes; discard deletes the outgoing page, so the stack drops back to two
        // pages.
        stack.setCurrentWidget(third, Animation::easeInOut(0.05), FadeStack::Outgoing::discard);
        QVERIFY(stack.isTransitioning());
        QVERIFY(third->graphicsEffect());
        QTRY_COMPARE(finished.count(), 2);
        QVERIFY(!third->graphicsEffect());
        // QTRY polls, so the deletion need not happen in the same call as the finished signal.
        QTRY_VERIFY(outgoing.isNull());
        QCOMPARE(stack.count(), 2);

        // A switch during a fade completes that fade first.
        stack.setCurrentWidget(first, Animation::easeInOut(10.0));
        // The ten-second fade is still running, so this immediate switch must end it: first ends
        // hidden with its effect removed, and third becomes current with no transition left.
        stack.setCurrentWidget(third);
        QCOMPARE(stack.currentWidget(), third);
        QVERIFY(!stack.isTransitioning());
        QVERIFY(first->isHidden() && !first->graphicsEffect());
    }

    void labelShortensAndFollowsTheScheme() {
        Label label("building 7 day brain", Fonts::system(10, FontWeight::regular, FontDesign::monospaced),
                    SystemColor::secondaryLabel);
        // The minimum width may fall below half the text width, since the label shortens its text
        // when space is short.
        QVERIFY(label.minimumSizeHint().width() < label.sizeHint().width() / 2);
        QCOMPARE(label.palette().color(QPalette::WindowText),
                 Theme::systemColor(SystemColor::secondaryLabel, ColorScheme::light));
        // Flipping the default recolours the existing label without any call on it.
        UserDefaults::shared().setBool("isDarkMode", true);
        QCOMPARE(label.palette().color(QPalette::WindowText),
                 Theme::systemColor(SystemColor::secondaryLabel, ColorScheme::dark));
        label.setWordWrap(true);
        // With word wrap on, the minimum width must stay wider than a lone ellipsis.
        QVERIFY(label.minimumSizeHint().width() > label.fontMetrics().horizontalAdvance("…"));
    }

    void buttonRunsItsAction() {
        int runs = 0;
        Button button("Retry", Button::Style::bordered, Button::ControlSize::small,
                      Fonts::system(10, FontWeight::medium, FontDesign::monospaced));
        button.setAction([&] { ++runs; });
        button.resize(button.sizeHint());
        // The small control size fixes the bordered button's height at 20 pixels.
        QCOMPARE(button.sizeHint().height(), 20);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 1);
        button.setEnabled(false);
        // A disabled button ignores the click, so the action count stays at one.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 1);

        Button close;
        close.setStyle(Button::Style::plain);
        close.setSymbol("xmark", 12);
        QCOMPARE(close.sizeHint(), QSize(15, 15)); // the symbol's box alone, no face
    }

    // Only the keyboard's Tab rings a button: when a clicked control goes away, Qt passes the
    // focus on with the same reason, and no ring may follow.
    void onlyTheKeyboardRingsAButton() {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* clicked = new QPushButton("Show me");
        clicked->setFocusPolicy(Qt::StrongFocus);
        auto* first = new RingButton;
        auto* second = new RingButton;
        // The casts give the initializer list one element type.
        for (QWidget* w : {static_cast<QWidget*>(clicked), static_cast<QWidget*>(first), static_cast<QWidget*>(second)}) {
            w->setFixedSize(40, 20);
            layout->addWidget(w);
        }
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QTest::mouseClick(clicked, Qt::LeftButton);
        QVERIFY(clicked->hasFocus());
        // Hiding the focused button makes Qt pass focus on to first, and no ring may appear for
        // that handover.
        clicked->hide();
        QVERIFY(first->hasFocus());
        QVERIFY(!first->showsFocusRing());

        // A real Tab keypress moves focus to second and turns its ring on.
        QTest::keyClick(&window, Qt::Key_Tab);
        QVERIFY(second->hasFocus());
        QVERIFY(second->showsFocusRing());
    }

    // A screen made after the widgets below the stack (a tab's content made on each visit) comes
    // in the Tab order where the stack stands, not after them.
    void aLaterScreenTakesTheStacksPlaceInTheTabOrder() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* search = new RingButton;
        auto* stack = new FadeStack;
        auto* footer = new RingButton;
        column->addWidget(search);
        column->addWidget(stack);
        column->addWidget(footer);
        stack->addWidget(new QWidget);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        auto* screen = new QWidget;
        auto* row = new QHBoxLayout(screen);
        auto* first = new RingButton;
        auto* second = new RingButton;
        row->addWidget(first);
        row->addWidget(second);
        stack->setCurrentWidget(screen);
        // Focus starts on search with a Tab reason; three presses must then visit the screen's two
        // buttons before the footer, although the screen was created after the footer.
        search->setFocus(Qt::TabFocusReason);
        QList<QWidget*> order;
        for (int i = 0; i < 3; ++i) {
            // Each press is sent to whichever widget holds focus at that moment.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        QCOMPARE(order, (QList<QWidget*>{first, second, footer}));
    }
};

QTEST_MAIN(TestToolkitWidgets)
#include "tst_toolkitwidgets.moc"
