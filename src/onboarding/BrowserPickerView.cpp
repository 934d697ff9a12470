/*
 * Builds the browser picker screen and keeps it in step with its model. Tiles call the model's
 * select, and the resulting selectionChanged triggers refresh. refresh also runs at construction,
 * on each non-spontaneous show and every two seconds while the screen is visible. Each run
 * re-reads installation for every tile, the Next button's enabled state and whether the
 * empty-state text shows. Next asks the model to continue, which passes the selection to the
 * callback given at construction.
 */
#include "onboarding/BrowserPickerView.h"

#include "onboarding/BrowserIconButton.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingHeader.h"
#include "ui/Appearance.h"
#include "ui/Color.h"
#include "ui/Fonts.h"
#include "ui/Label.h"

#include <QGridLayout>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace cadrix {

BrowserPickerView::BrowserPickerView(std::function<void(BrowserKind)> onContinue, QWidget* parent)
    : BrowserPickerView(std::move(onContinue), {}, {}, parent) {}

BrowserPickerView::BrowserPickerView(std::function<void(BrowserKind)> onContinue, AnalyticsCapture capture,
                                     BrowserPickerModel::InstalledTest isInstalled, QWidget* parent)
    : QWidget(parent), m_model(new BrowserPickerModel(std::move(onContinue), std::move(capture), std::move(isInstalled), this)) {
    Appearance::repaintOnChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new OnboardingHeader(this);
    column->addWidget(header);

    auto* title = new Label(QStringLiteral("choose browser to visualize"),
                            Fonts::system(20, FontWeight::semibold, FontDesign::monospaced), SystemColor::label, this);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setContentsMargins(48, 0, 48, 0);
    column->addWidget(title);
    column->addStretch(1);

    auto* grid = new QGridLayout;
    m_grid = grid;
    grid->setContentsMargins(48, 0, 48, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(24);
    const QList<BrowserKind> browsers = BrowserKind::allCases();
    for (qsizetype i = 0; i < browsers.size(); ++i) {
        const BrowserKind browser = browsers[i];
        // A tile's action selects through the model. The model refuses uninstalled browsers, and
        // the tile already ignores their taps.
        auto* tile = new BrowserIconButton(browser, [this, browser] { m_model->select(browser); }, this);
        m_tiles.append(tile);
        // Index i goes to row i / 3 and column i % 3: the fifth browser (i = 4) sits in row 1,
        // column 1.
        grid->addWidget(tile, int(i / 3), int(i % 3), Qt::AlignHCenter | Qt::AlignTop);
    }
    // Equal stretch keeps the three columns the same width.
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);

    // The text is built once, here; refresh only shows or hides it and adjusts its margins.
    m_emptyState = new Label(BrowserPickerModel::noBrowserInstalledText(),
                             Fonts::system(10, FontWeight::regular, FontDesign::monospaced), SystemColor::secondaryLabel, this);
    m_emptyState->setWordWrap(true);
    m_emptyState->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_emptyState->setContentsMargins(48, 16, 48, 0);
    m_emptyState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_emptyState);
    column->addStretch(1);

    auto* nextArea = new QVBoxLayout;
    nextArea->setContentsMargins(0, 0, 0, 32 - 6); // the button keeps 6 points of room for its shades
    m_next = new OnboardingButton(QStringLiteral("Next"), this);
    connect(m_next, &QAbstractButton::clicked, this, &BrowserPickerView::continueWithSelection);
    nextArea->addWidget(m_next, 0, Qt::AlignHCenter);
    column->addLayout(nextArea);

    connect(m_model, &BrowserPickerModel::selectionChanged, this, &BrowserPickerView::refresh);
    auto* poll = new QTimer(this);
    poll->setInterval(2000);
    connect(poll, &QTimer::timeout, this, [this] {
        // A hidden screen skips the poll; showEvent refreshes it when it appears again.
        if (isVisible())
            refresh();
    });
    poll->start();
    // Tiles, Next and the empty state are set before the first show.
    refresh();
}

BrowserIconButton* BrowserPickerView::tile(BrowserKind browser) const {
    for (BrowserIconButton* t : m_tiles)
        if (t->browser() == browser)
            return t;
    return nullptr;
}

void BrowserPickerView::select(BrowserKind browser) {
    // Going through tap makes the bounce play and ignores an uninstalled browser, exactly as a
    // pointer tap would.
    if (BrowserIconButton* t = tile(browser))
        t->tap();
}

void BrowserPickerView::continueWithSelection() { m_model->continueWithSelection(); }

void BrowserPickerView::refresh() {
    bool any = false;
    for (BrowserIconButton* t : m_tiles) {
        const bool installed = m_model->isInstalled(t->browser());
        any = any || installed;
        t->setInstalled(installed);
        // The selection is applied to every tile, so only the selected one shows its ring.
        t->setSelected(m_model->selection() && *m_model->selection() == t->browser());
    }
    // Next follows canContinue, which turns false if the selected browser has since disappeared.
    m_next->setEnabled(m_model->canContinue());
    m_emptyState->setVisible(!any);
    // The list of supported browsers and their folders needs the room of the grid's gaps in the
    // 820-point window; without it the tiles are squeezed and their notes cut off.
    m_grid->setVerticalSpacing(any ? 24 : 8);
    m_emptyState->setContentsMargins(48, any ? 24 : 12, 48, 0);
}

void BrowserPickerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows, such as a window restored by the window system, neither refresh nor send
    // the viewed event again.
    if (event->spontaneous())
        return;
    refresh();
    m_model->appeared();
}

void BrowserPickerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Color(SystemColor::windowBackground).resolve());
}

} // namespace cadrix
