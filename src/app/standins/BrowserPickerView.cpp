/*
 * Builds a centered column where the user picks one browser and then continues with it. Each
 * BrowserKind case becomes a row button in a QButtonGroup, keyed by the browser's integer value. A
 * click goes through select(), which records the choice, restyles the rows so only the chosen one
 * is prominent, and enables Continue. Continue calls continueWithSelection(), which passes the
 * selection to the callback given at construction. Analytics events are captured when the view is
 * built and on each selection.
 */
#include "app/standins/BrowserPickerView.h"

#include "backend/PostHogService.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextStyle.h"

#include <QButtonGroup>
#include <QJsonObject>
#include <QVBoxLayout>

namespace cadrix {

BrowserPickerView::BrowserPickerView(std::function<void(BrowserKind)> onContinue, QWidget* parent)
    : QWidget(parent), m_onContinue(std::move(onContinue)), m_rows(new QButtonGroup(this)) {
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 0, 40, 0);
    column->setSpacing(6);
    column->addStretch(1);
    auto* title = new Label(tr("Choose your browser"), TextStyle(TextStyle::title2).font(FontWeight::semibold), SystemColor::label, this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(20);

    for (const BrowserKind browser : BrowserKind::allCases()) {
        // A browser that is not installed gets a "(not installed)" suffix and a disabled row, so
        // clicks reach select() only for installed browsers.
        const bool installed = browser.isInstalled();
        auto* row = new Button(installed ? browser.displayName() : tr("%1 (not installed)").arg(browser.displayName()),
                               Button::Style::bordered, Button::ControlSize::large, TextStyle(TextStyle::body).font(), this);
        row->setEnabled(installed);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The group id is the browser's integer value, which the idClicked handler turns back into
        // a BrowserKind; this needs each case to have a distinct value.
        m_rows->addButton(row, int(browser));
        column->addWidget(row);
    }
    connect(m_rows, &QButtonGroup::idClicked, this, [this](int id) { select(BrowserKind(BrowserKind::Value(id))); });

    column->addSpacing(20);
    m_continue = new Button(tr("Continue"), Button::Style::borderedProminent, Button::ControlSize::large,
                            TextStyle(TextStyle::body).font(), this);
    m_continue->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Stays disabled until select() accepts a browser, the only place that enables it.
    m_continue->setEnabled(false);
    m_continue->setAction([this] { continueWithSelection(); });
    column->addWidget(m_continue);
    column->addStretch(1);

    PostHogService::shared().capture(QStringLiteral("browser_picker_viewed"));
}

void BrowserPickerView::select(BrowserKind browser) {
    // Checked again because select() is public and may be called without a row click.
    if (!browser.isInstalled())
        return;
    m_selection = browser;
    // Every row is restyled, so picking a second browser demotes the first.
    for (QAbstractButton* row : m_rows->buttons())
        static_cast<Button*>(row)->setStyle(m_rows->id(row) == int(browser) ? Button::Style::borderedProminent
                                                                              : Button::Style::bordered);
    m_continue->setEnabled(true);
    PostHogService::shared().capture(QStringLiteral("onboarding_browser_selected"), QJsonObject{{QStringLiteral("browser"), browser.rawValue()}});
}

void BrowserPickerView::continueWithSelection() {
    // The installed check is repeated at hand-off; with no selection the callback is not called.
    if (m_selection && m_selection->isInstalled())
        m_onContinue(*m_selection);
}

} // namespace cadrix
