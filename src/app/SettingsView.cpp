/*
 * Builds the settings screen as a widget tree over a SettingsController. The header holds the
 * close button, then comes a scrolling body and a version footer. The body holds the browser
 * source row, the notification frequency cards and a developer block that is shown only to root
 * administrators. Controls write through the controller or into the shared
 * NotificationTuningConfig. The stored values come back through the controller's changed() signal
 * into refresh(), which sets every control from the stores. The make* builders must run before the
 * first refresh(), because refresh() dereferences the member pointers they fill.
 */
#include "app/SettingsView.h"

#include "app/SettingsController.h"
#include "notifications/NotificationLogManager.h"
#include "onboarding/BrowserImages.h"
#include "platform/Clock.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Divider.h"
#include "ui/KeyboardButton.h"
#include "ui/Label.h"
#include "ui/RoundedPanel.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/SymbolView.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace cadrix {

namespace {

QFont mono(qreal size, FontWeight weight = FontWeight::regular) {
    return Fonts::system(size, weight, FontDesign::monospaced);
}

Label* text(const QString& value, qreal size, FontWeight weight, const Color& color, QWidget* parent,
            bool wrap = false) {
    auto* label = new Label(value, mono(size, weight), color, parent);
    // A wrapped label can take several lines, and the height-for-width policy lets its layout give
    // it the height the wrapped text needs at the width it is given.
    if (wrap) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true); // the height follows the width the text wraps in
        label->setSizePolicy(policy);
        label->setWordWrap(true);
    }
    return label;
}

// A negative spacing keeps the style's default spacing. Margins are zero so rows nest inside other
// layouts without extra inset.
QHBoxLayout* row(Qt::Alignment alignment = Qt::AlignVCenter, int spacing = -1) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        layout->setSpacing(spacing);
    layout->setAlignment(alignment);
    return layout;
}

QVBoxLayout* column(int spacing, QWidget* owner = nullptr) {
    // With an owner, the layout is installed on that widget; without one, it is meant to be added
    // into another layout.
    auto* layout = owner ? new QVBoxLayout(owner) : new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A title over a secondary subtitle, both in the monospaced design.
QVBoxLayout* titleBlock(const QString& title, const QString& subtitle, qreal titleSize, qreal subtitleSize,
                        int spacing, QWidget* parent) {
    auto* block = column(spacing);
    block->addWidget(text(title, titleSize, FontWeight::medium, SystemColor::label, parent));
    block->addWidget(text(subtitle, subtitleSize, FontWeight::regular, SystemColor::secondaryLabel, parent, true));
    return block;
}

// A title block with a switch at its trailing end, aligned to the top.
QHBoxLayout* toggleRow(const QString& title, const QString& subtitle, Switch* toggle, bool compact, QWidget* parent) {
    auto* layout = row(Qt::AlignTop);
    // compact lowers the title and subtitle sizes from 13/11 to 12/10 points. The stretch factor
    // of 1 lets the texts take the width the switch leaves.
    layout->addLayout(titleBlock(title, subtitle, compact ? 12 : 13, compact ? 10 : 11, 3, parent), 1);
    layout->addStretch();
    layout->addWidget(toggle, 0, Qt::AlignTop);
    return layout;
}

// The label of a plain link-like button: the text in the platform accent colour.
Button* accentLinkButton(const QString& title, qreal size, QWidget* parent) {
    auto* button = new Button(title, Button::Style::plain, Button::ControlSize::regular, mono(size), parent);
    button->setForeground(SystemColor::accent);
    return button;
}

// A divider with a margin above and below.
QWidget* spacedDivider(int margin, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = column(0, holder);
    layout->setContentsMargins(0, margin, 0, margin);
    layout->addWidget(new Divider(Qt::Horizontal, holder));
    return holder;
}

// The picture of a browser: its "browser_" image.
class BrowserBadge : public QWidget {
public:
    // The fixed 24-by-24 size matches the size the pixmap is loaded at in setBrowser.
    explicit BrowserBadge(QWidget* parent) : QWidget(parent) { setFixedSize(24, 24); }
    void setBrowser(BrowserKind browser) {
        m_browser = browser;
        setAccessibleName(QStringLiteral("browser_") + browser.rawValue());
        // The image is loaded at 24 logical pixels for the widget's current device pixel ratio, so
        // it is drawn at the screen's density.
        m_image = BrowserImages::pixmap(browser, 24, devicePixelRatioF());
        update();
    }
    BrowserKind browser() const { return m_browser; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The pixmap is scaled into the widget's rect, and the smooth transform hint applies when
        // its size differs from the rect.
        p.drawPixmap(rect(), m_image);
    }

private:
    BrowserKind m_browser = BrowserKind::chrome;
    QPixmap m_image;
};

// The "Browsing source" row: one button over its texts and browser capsule; a click, or Space or
// Return with the keyboard focus, opens the browser menu.
class SourceRow : public KeyboardButton {
public:
    // The row reports the height its layout needs at a given width, so the wrapped subtitle gets
    // all its lines when the row is narrow.
    explicit SourceRow(QWidget* parent) : KeyboardButton(parent) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // TabFocus gives focus only by keyboard, so clicking the row does not leave it focused
        // with a ring drawn.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }
    // All four size methods read the layout installed on the row in makeSourceGroup, so a layout
    // must be set before the row is measured.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Only the focus ring is painted here; the visible contents are the child widgets.
        if (!showsFocusRing())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Color(SystemColor::accent).resolve(), 2.0));
        // The 1-pixel inset keeps the 2-pixel pen wholly inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
};

// Keeps the scrolled content exactly as wide as the viewport, so that wrapped texts are measured at
// the width they are shown in (the scroll area measures the content at its preferred width).
class ViewportWidth : public QObject {
public:
    ViewportWidth(QScrollArea* scroll) : QObject(scroll), m_scroll(scroll) { scroll->viewport()->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The content's maximum width follows each viewport resize. Returning false lets the
        // viewport still handle its own resize.
        if (event->type() == QEvent::Resize && m_scroll->widget())
            m_scroll->widget()->setMaximumWidth(static_cast<QWidget*>(watched)->width());
        return false;
    }

private:
    QScrollArea* m_scroll;
};

// One notification frequency card: its label over its description, tinted when selected. Tab
// reaches it and draws the focus ring; Space or Return presses it.
class FrequencyCard : public KeyboardButton {
public:
    FrequencyCard(NotificationFrequencyOption option, QWidget* parent) : KeyboardButton(parent), m_option(option) {
        setCheckable(true);
        // paintEvent draws m_option.label() itself, so the button text set here is not what is
        // painted.
        setText(option.label());
        // All cards take the height of the row.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        Appearance::repaintOnChange(this);
    }

    QSize sizeHint() const override {
        // The height is 8 top padding, plus the title line, plus a 2-pixel gap, plus the
        // description wrapped at the 120-pixel hint width, plus 8 bottom padding.
        const int height = 8 + QFontMetrics(mono(12, FontWeight::medium)).height() + 2 +
                           descriptionHeight(120) + 8;
        return {120, height};
    }
    // Narrowing down to 60 pixels keeps the height measured at 120, so a narrower card may have
    // less room for its wrapped description.
    QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }
    // Heights do not follow the width, so every card keeps its sizeHint height and the row's cards
    // line up.
    bool hasHeightForWidth() const override { return false; }

protected:
    // Without this override a click would flip the check itself before refresh() sets it from the
    // stored option.
    void nextCheckState() override {} // the stored option decides the selection

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        // A pressed card is drawn at 70% opacity as press feedback, up to the focus ring.
        if (isDown())
            p.setOpacity(0.7);
        // The half-pixel inset puts the 1-pixel border stroke on whole pixels instead of across
        // two.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(selected ? QPen(appAccentColor().opacity(0.6).resolve(), 1.0) : QPen(Qt::NoPen));
        p.setBrush((selected ? appAccentColor().opacity(0.15) : Color(SystemColor::controlBackground).opacity(0.5)).resolve());
        p.drawRoundedRect(shape, 6, 6);

        // The 8-pixel inner margin on each side matches the 8s counted in sizeHint.
        const QRect inner = rect().adjusted(8, 8, -8, -8);
        const QFont titleFont = mono(12, FontWeight::medium);
        const int titleHeight = QFontMetrics(titleFont).height();
        p.setFont(titleFont);
        p.setPen((selected ? appAccentColor() : Color(SystemColor::label)).resolve());
        p.drawText(QRect(inner.left(), inner.top(), inner.width(), titleHeight), Qt::AlignCenter, m_option.label());
        p.setFont(mono(10));
        p.setPen((selected ? appAccentColor().opacity(0.85) : Color(SystemColor::secondaryLabel)).resolve());
        // The description box starts 2 pixels below the title and takes the rest of the inner
        // rect, top-aligned and word-wrapped.
        p.drawText(QRect(inner.left(), inner.top() + titleHeight + 2, inner.width(), inner.height() - titleHeight - 2),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_option.detail());
        if (showsFocusRing()) {
            // The ring is reset to full opacity, so it stays solid while the card is pressed.
            p.setOpacity(1.0);
            p.setPen(QPen(Color(SystemColor::accent).resolve(), 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    }

private:
    int descriptionHeight(int width) const {
        // The width minus 16 removes the two 8-pixel margins (a 120 width wraps at 104). The
        // 1000-pixel height only bounds the measuring rect, so the text's own wrapped height comes
        // back.
        return QFontMetrics(mono(10)).boundingRect(QRect(0, 0, width - 16, 1000), Qt::TextWordWrap, m_option.detail()).height();
    }

    NotificationFrequencyOption m_option;
};

} // namespace

// The default controller uses the live account calls and the shared clock. The delegated
// constructor parents it to the view.
SettingsView::SettingsView(std::function<void()> onDismiss, QWidget* parent)
    : SettingsView(std::move(onDismiss), new SettingsController(SettingsController::Account::live(), Clock::shared()),
                   parent) {}

SettingsView::SettingsView(std::function<void()> onDismiss, SettingsController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    // The view becomes the controller's parent, so the controller is deleted with the view,
    // including one passed in.
    m_controller->setParent(this);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* layout = column(0, this);
    layout->addWidget(makeHeader(std::move(onDismiss)));
    layout->addWidget(new Divider(Qt::Horizontal, this));
    layout->addWidget(makeContent(), 1);
    layout->addWidget(new Divider(Qt::Horizontal, this));

    auto* footer = text(SettingsController::appVersionText(), 10, FontWeight::regular, SystemColor::secondaryLabel, this);
    footer->setAlignment(Qt::AlignCenter);
    footer->setContentsMargins(16, 10, 16, 10);
    layout->addWidget(footer);

    // This connection is made before load() starts, so every answer that changes the controller
    // reaches refresh().
    connect(m_controller, &SettingsController::changed, this, &SettingsView::refresh);
    // refresh() must follow the make* calls above, which set every member pointer it dereferences.
    refresh();
    Appearance::repaintOnChange(this);
    // load() comes last, so its results arrive into a fully built and connected view.
    m_controller->load();
}

QWidget* SettingsView::makeHeader(std::function<void()> onDismiss) {
    auto* header = new QWidget(this);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(text(tr("Settings"), 15, FontWeight::semibold, SystemColor::label, header));
    layout->addStretch();
    auto* word = new Label(QStringLiteral("Norvo"), Fonts::productWord(14), appAccentColor(), header);
    // With ElideNone the word is never shortened to an ellipsis when space is tight.
    word->setElideMode(Qt::ElideNone);
    layout->addWidget(word);
    auto* close = new Button({}, Button::Style::plain, Button::ControlSize::regular, mono(12), header);
    close->setSymbol(QStringLiteral("xmark"), 12);
    close->setForeground(SystemColor::secondaryLabel);
    close->setAccessibleName(tr("Close"));
    // The close button only calls onDismiss; the view does not hide or delete itself.
    close->setAction(std::move(onDismiss));
    layout->addWidget(close);
    return header;
}

QWidget* SettingsView::makeContent() {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // widgetResizable makes the content fill the viewport. Together with ViewportWidth, the
    // content then has exactly the viewport's width.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The transparent viewport and content let the window background show through.
    scroll->viewport()->setAutoFillBackground(false);

    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* layout = column(16, content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(makeSourceGroup(content));
    layout->addWidget(new Divider(Qt::Horizontal, content));
    layout->addWidget(makeFrequencyGroup(content));
    layout->addWidget(makeDeveloperBlock(content));
    layout->addStretch(1);
    scroll->setWidget(content);
    // ViewportWidth is parented to the scroll area and is deleted with it.
    new ViewportWidth(scroll);
    return scroll;
}

QWidget* SettingsView::makeSourceGroup(QWidget* parent) {
    // The whole row is the control that opens the browser menu, not only its chevron.
    auto* group = new SourceRow(parent);
    group->setAccessibleName(tr("Browser"));
    auto* layout = row(Qt::AlignVCenter);
    // column() installs the row's outer layout on the group. That installed layout is the one
    // SourceRow's size methods read.
    column(8, group)->addLayout(layout);
    layout->addLayout(titleBlock(tr("Browsing source"), tr("Where Norvo reads your history from"), 13, 11, 3, group), 1);
    layout->addStretch();

    auto* capsule = new RoundedPanel(Color(SystemColor::controlBackground).opacity(0.5), 6, group);
    auto* capsuleRow = new QHBoxLayout(capsule);
    capsuleRow->setContentsMargins(10, 6, 10, 6);
    capsuleRow->setSpacing(6);
    auto* badge = new BrowserBadge(capsule);
    m_browserBadge = badge;
    capsuleRow->addWidget(badge);
    capsuleRow->addWidget(new SymbolView(QStringLiteral("chevron.down"), 10, FontWeight::regular, SystemColor::secondaryLabel, capsule));
    layout->addWidget(capsule);
    // Every child ignores the mouse, so a click anywhere in the row reaches the button. This pass
    // covers only children that exist now, so it must stay after all of them are created.
    for (QWidget* child : group->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The menu is emptied and refilled on each aboutToShow, so the installed browsers and the
    // check mark are current when it opens.
    m_browserMenu = new QMenu(group);
    connect(m_browserMenu, &QMenu::aboutToShow, this, &SettingsView::rebuildBrowserMenu);
    // The popup opens at the capsule's bottom-left corner, just below it.
    connect(group, &QAbstractButton::clicked, this,
            [this, capsule] { m_browserMenu->popup(capsule->mapToGlobal(QPoint(0, capsule->height()))); });
    m_sourceRow = group;
    return group;
}

void SettingsView::rebuildBrowserMenu() {
    // clear() deletes the actions the menu created for the previous opening.
    m_browserMenu->clear();
    for (const SettingsController::BrowserMenuEntry& entry : m_controller->browserMenu()) {
        const BrowserKind browser = entry.browser;
        // The browser is captured by value. Choosing one writes the store, and the changed() that
        // follows makes refresh() update the badge.
        m_browserMenu->addAction(entry.label, this, [this, browser] { m_controller->selectBrowser(browser); });
    }
}

QWidget* SettingsView::makeFrequencyGroup(QWidget* parent) {
    auto* group = new QWidget(parent);
    auto* layout = column(10, group);
    layout->addWidget(text(tr("Notification frequency"), 13, FontWeight::medium, SystemColor::label, group));
    auto* cards = row(Qt::AlignVCenter, 6);
    // Cards are appended in allCases order, and refresh() relies on card i standing for
    // allCases()[i].
    for (NotificationFrequencyOption option : NotificationFrequencyOption::allCases()) {
        auto* card = new FrequencyCard(option, group);
        // A click only writes the store; the checked card is set afterwards by refresh().
        connect(card, &QAbstractButton::clicked, this, [this, option] { m_controller->setNotificationFrequency(option); });
        m_frequencyCards.append(card);
        cards->addWidget(card, 1);
    }
    layout->addLayout(cards);
    return group;
}

QWidget* SettingsView::makeDeveloperBlock(QWidget* parent) {
    // The whole block, divider included, is shown only when the controller reports a root
    // administrator.
    m_developerBlock = new QWidget(parent);
    auto* layout = column(16, m_developerBlock);
    layout->addWidget(new Divider(Qt::Horizontal, m_developerBlock));
    m_developerSwitch = new Switch(Switch::ControlSize::regular, m_developerBlock);
    // refresh() blocks this switch's signals while setting it, so the stored value is not written
    // back on every refresh.
    connect(m_developerSwitch, &QAbstractButton::toggled, this, [this](bool on) { m_controller->setDeveloperModeEnabled(on); });
    layout->addLayout(toggleRow(tr("Enable developer mode"), tr("Show advanced debugging options"), m_developerSwitch,
                                false, m_developerBlock));
    layout->addWidget(makeDeveloperOptions(m_developerBlock));
    return m_developerBlock;
}

QWidget* SettingsView::makeDeveloperOptions(QWidget* parent) {
    m_developerOptions = new QWidget(parent);
    auto* layout = column(12, m_developerOptions);
    layout->setContentsMargins(16, 0, 0, 0);
    QWidget* owner = m_developerOptions;

    // The user id and its copy button.
    auto* idRow = row(Qt::AlignTop);
    auto* idBlock = column(3);
    idBlock->addWidget(text(tr("User ID"), 12, FontWeight::medium, SystemColor::label, owner));
    // The id text stays empty until the first refresh() fills it.
    m_userId = text({}, 10, FontWeight::regular, SystemColor::secondaryLabel, owner);
    // Selectable, so the id can also be copied by hand (a selectable text is clipped, not elided).
    m_userId->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The Ignored horizontal policy keeps a long id from widening the options; the text is cut at
    // the width it gets.
    m_userId->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    idBlock->addWidget(m_userId);
    idRow->addLayout(idBlock, 1);
    m_copy = accentLinkButton(tr("Copy"), 11, owner);
    m_copy->setAction([this] { m_controller->copyUserId(); });
    idRow->addWidget(m_copy, 0, Qt::AlignTop);
    layout->addLayout(idRow);
    layout->addWidget(spacedDivider(4, owner));

    // The model choice.
    QStringList segments{QStringLiteral("Grok (default)"), QStringLiteral("Claude Sonnet"), QStringLiteral("Claude Haiku")};
    auto* models = column(10);
    models->addLayout(titleBlock(tr("AI Model Selection"),
                                 tr("Controls which model is used for insight and recommendation generation only."), 12,
                                 10, 3, owner));
    auto* devGroup = column(5);
    devGroup->addWidget(text(tr("Your dev model"), 11, FontWeight::regular, SystemColor::label, owner));
    // The segments must be in AIModelSelection::allCases order, because both the activated index
    // here and segmentOf in refresh() map through that order.
    m_devModel = new SegmentedControl(segments, owner);
    // An index outside allCases falls back to AIModelSelection::grok.
    connect(m_devModel, &SegmentedControl::activated, this,
            [this](int i) { m_controller->setDevAIModel(AIModelSelection::allCases().value(i, AIModelSelection::grok)); });
    devGroup->addWidget(m_devModel);
    models->addLayout(devGroup);
    auto* defaultGroup = column(5);
    auto* defaultTitle = column(2);
    defaultTitle->addWidget(text(tr("Default user model"), 11, FontWeight::regular, SystemColor::label, owner));
    defaultTitle->addWidget(
        text(tr("Applied to all non-admin users."), 10, FontWeight::regular, SystemColor::secondaryLabel, owner, true));
    defaultGroup->addLayout(defaultTitle);
    m_defaultModel = new SegmentedControl(segments, owner);
    connect(m_defaultModel, &SegmentedControl::activated, this,
            [this](int i) { m_controller->setDefaultAIModel(AIModelSelection::allCases().value(i, AIModelSelection::grok)); });
    defaultGroup->addWidget(m_defaultModel);
    models->addLayout(defaultGroup);
    layout->addLayout(models);
    layout->addWidget(spacedDivider(4, owner));

    // The live refresh and the scoring log.
    m_pollRecs = new Switch(Switch::ControlSize::small, owner);
    connect(m_pollRecs, &QAbstractButton::toggled, this, [this](bool on) { m_controller->setPollRecsEnabled(on); });
    layout->addLayout(toggleRow(tr("Live recommendation refresh"),
                                tr("Rebuild recommendations when new browsing is detected (~30s delay)"), m_pollRecs,
                                true, owner));
    auto* logRow = row(Qt::AlignTop);
    logRow->addLayout(titleBlock(tr("Show notification logs"),
                                 tr("Log scoring breakdowns for recommendation and insight notifications"), 12, 10, 3,
                                 owner),
                      1);
    logRow->addStretch();
    m_viewLogs = accentLinkButton(tr("View Logs"), 11, owner);
    // Each click builds a new NotificationLogManager just to open the log.
    m_viewLogs->setAction([] { NotificationLogManager().openNotificationLog(); });
    logRow->addWidget(m_viewLogs, 0, Qt::AlignTop);
    logRow->addSpacing(8);
    m_showLogs = new Switch(Switch::ControlSize::small, owner);
    connect(m_showLogs, &QAbstractButton::toggled, this, [this](bool on) { m_controller->setShowNotificationLogs(on); });
    logRow->addWidget(m_showLogs, 0, Qt::AlignTop);
    layout->addLayout(logRow);
    layout->addWidget(spacedDivider(4, owner));

    auto* tuning = new QWidget(owner);
    column(16, tuning)->addWidget(makeTuningSection(tuning));
    layout->addWidget(tuning);
    return m_developerOptions;
}

QWidget* SettingsView::makeTuningSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* layout = column(16, section);
    auto* header = row(Qt::AlignVCenter);
    header->addWidget(text(tr("Notification Tuning"), 12, FontWeight::semibold, SystemColor::label, section));
    header->addStretch();
    auto* reset = accentLinkButton(tr("Reset Defaults"), 10, section);
    // Reset writes the defaults into the tuning config. The sliders show them only once a
    // refresh() runs.
    reset->setAction([] { NotificationTuningConfig::shared().resetToDefaults(); });
    header->addWidget(reset);
    layout->addLayout(header);
    for (TuningControls::Card card : TuningControls::cards())
        layout->addWidget(makeTuningCard(card, section));
    return section;
}

QWidget* SettingsView::makeTuningCard(TuningControls::Card card, QWidget* parent) {
    auto* panel = new RoundedPanel(Color(SystemColor::controlBackground).opacity(0.5), 8, parent);
    auto* layout = column(8, panel);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(titleBlock(TuningControls::title(card), TuningControls::subtitle(card), 11, 9, 2, panel));

    // The context window card shows its one slider with tick labels and a session-window text
    // instead of a value label.
    if (card == TuningControls::Card::contextWindow) {
        auto* content = column(6);
        m_sessionWindow = text({}, 11, FontWeight::medium, SystemColor::label, panel);
        content->addWidget(m_sessionWindow);
        // constFirst() requires this card to have at least one slider.
        const TuningControls::Slider tuning = TuningControls::sliders(card).constFirst();
        auto* slider = new QSlider(Qt::Horizontal, panel);
        // Slider positions run from 0 to the step count; TuningControls maps each position to a
        // config value and back.
        slider->setRange(0, TuningControls::stepCount(tuning));
        // Every value change, by drag or keyboard, writes the config. refresh() blocks these
        // signals while it moves a slider, so its own moves write nothing.
        connect(slider, &QSlider::valueChanged, this,
                [tuning](int position) { TuningControls::setPosition(NotificationTuningConfig::shared(), tuning, position); });
        // No value label here: refresh() writes this card's value into m_sessionWindow instead.
        m_sliders.append({tuning, slider, nullptr});
        content->addWidget(slider);
        auto* ticks = row(Qt::AlignVCenter);
        const QStringList texts = TuningControls::sessionWindowTicks();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // One stretch between each pair of ticks spreads them evenly, with the first at the
            // left end and the last at the right end.
            if (i > 0)
                ticks->addStretch(1);
            ticks->addWidget(text(texts[i], 9, FontWeight::regular, SystemColor::secondaryLabel, panel));
        }
        content->addLayout(ticks);
        layout->addLayout(content);
        return panel;
    }

    for (const TuningControls::Slider& tuning : TuningControls::sliders(card))
        layout->addWidget(makeSliderRow(tuning, panel));
    // Only the time window weights card gets the sum row, which refresh() fills into m_sum.
    if (card == TuningControls::Card::timeWindowWeights) {
        auto* sumRow = row(Qt::AlignVCenter);
        sumRow->addStretch();
        m_sum = text({}, 10, FontWeight::regular, SystemColor::secondaryLabel, panel);
        sumRow->addWidget(m_sum);
        layout->addLayout(sumRow);
    }
    return panel;
}

QWidget* SettingsView::makeSliderRow(const TuningControls::Slider& tuning, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = column(4, holder);
    auto* labelRow = row(Qt::AlignVCenter);
    labelRow->addWidget(text(tuning.label, 11, FontWeight::regular, SystemColor::label, holder));
    labelRow->addStretch();
    // The monospaced design gives the digits equal widths.
    auto* value = new Label({}, mono(11, FontWeight::medium), SystemColor::label, holder);
    value->setElideMode(Qt::ElideNone);
    labelRow->addWidget(value);
    layout->addLayout(labelRow);
    auto* slider = new QSlider(Qt::Horizontal, holder);
    slider->setRange(0, TuningControls::stepCount(tuning));
    slider->setAccessibleName(tuning.label);
    connect(slider, &QSlider::valueChanged, this,
            [tuning](int position) { TuningControls::setPosition(NotificationTuningConfig::shared(), tuning, position); });
    layout->addWidget(slider);
    // The row is recorded so refresh() can set its slider position and its value text.
    m_sliders.append({tuning, slider, value});
    return holder;
}

void SettingsView::refresh() {
    SettingsController& c = *m_controller;
    // The cast holds because makeSourceGroup always stores a BrowserBadge in m_browserBadge.
    static_cast<BrowserBadge*>(m_browserBadge)->setBrowser(c.selectedBrowser());
    const auto frequencies = NotificationFrequencyOption::allCases();
    for (qsizetype i = 0; i < m_frequencyCards.size(); ++i) {
        // Card i stands for frequencies[i], because makeFrequencyGroup built the cards in the same
        // allCases order.
        m_frequencyCards[i]->setChecked(frequencies[i] == c.notificationFrequency());
        m_frequencyCards[i]->update();
    }

    m_developerBlock->setVisible(c.showsDeveloperSwitch());
    // The blocker lasts to the end of refresh(). Without it, setChecked would emit toggled and
    // write the value back into the store.
    const QSignalBlocker blockDeveloper(m_developerSwitch);
    m_developerSwitch->setChecked(c.developerModeEnabled());
    // The options stay hidden inside the block until developer mode is also on.
    m_developerOptions->setVisible(c.showsDeveloperOptions());

    m_userId->setText(c.userIdText());
    m_copy->setText(c.copyTitle());
    // Without a loaded id the copy button is disabled, matching copyUserId(), which does nothing
    // then.
    m_copy->setEnabled(c.userId().has_value());
    // "Copy" and "Copied" differ in width, so the layout is asked to measure the button again.
    m_copy->updateGeometry();
    auto segmentOf = [](const QString& raw) {
        const auto model = AIModelSelection::fromRawValue(raw);
        // Unknown raw text gives -1, which selects no segment.
        return model ? int(AIModelSelection::allCases().indexOf(*model)) : -1;
    };
    m_devModel->setSelectedIndex(segmentOf(c.devAIModel()));
    m_defaultModel->setSelectedIndex(segmentOf(c.defaultAIModel()));
    const QSignalBlocker blockPoll(m_pollRecs), blockLogs(m_showLogs);
    m_pollRecs->setChecked(c.pollRecsEnabled());
    m_showLogs->setChecked(c.showNotificationLogs());
    m_viewLogs->setVisible(c.showsViewLogs());

    const NotificationTuningConfig& tuning = NotificationTuningConfig::shared();
    // std::as_const keeps the range-for from detaching the list.
    for (const SliderRow& slider : std::as_const(m_sliders)) {
        const QSignalBlocker block(slider.slider);
        // A slider being dragged keeps its own position; the store follows it.
        if (!slider.slider->isSliderDown())
            slider.slider->setValue(TuningControls::position(tuning, slider.tuning));
        if (slider.value)
            slider.value->setText(TuningControls::valueText(tuning, slider.tuning));
    }
    m_sessionWindow->setText(
        TuningControls::sessionWindowLabel(tuning.value(NotificationTuningConfig::sessionWindowMinutes)));
    // A sum that is not balanced is shown in red, otherwise in the secondary colour.
    const double sum = TuningControls::weightSum(tuning);
    m_sum->setText(TuningControls::sumText(sum));
    m_sum->setColor(TuningControls::isBalanced(sum) ? Color(SystemColor::secondaryLabel) : Color(SystemColor::red));
}

} // namespace cadrix
