/*
 * Shows the history service's entries, one line each, under a title and a status line, with a
 * Settings button in the footer and the progress strips at the bottom. The view keeps a reference
 * to the service, so the service must outlive it. Three service signals drive it: entriesChanged
 * rebuilds the list, while errorMessageChanged and isLoadingChanged rewrite only the status.
 * refreshEntries() always ends with refreshStatus(), so the shown count follows the list.
 */
#include "app/standins/HistoryView.h"

#include "app/ProcessingStripsSection.h"
#include "history/BrowserHistoryService.h"
#include "ui/Button.h"
#include "ui/Divider.h"
#include "ui/Label.h"
#include "ui/TextStyle.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace cadrix {

HistoryView::HistoryView(BrowserHistoryService& historyService, std::function<void()> onOpenSettings, QWidget* parent)
    : QWidget(parent), m_history(historyService) {
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(16, 16, 16, 8);
    header->setSpacing(4);
    header->addWidget(new Label(tr("History"), TextStyle(TextStyle::title2).font(FontWeight::semibold), SystemColor::label, this));
    m_status = new Label({}, TextStyle(TextStyle::footnote).font(), SystemColor::secondaryLabel, this);
    m_status->setWordWrap(true);
    header->addWidget(m_status);
    column->addLayout(header);

    m_list = new QListWidget(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setFont(TextStyle(TextStyle::callout).font());
    m_list->setSpacing(2);
    // A transparent Base colour lets the window background show through the list.
    QPalette onWindow = m_list->palette();
    onWindow.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(onWindow);
    auto* listArea = new QVBoxLayout;
    listArea->setContentsMargins(12, 4, 12, 4);
    listArea->addWidget(m_list);
    // Stretch 1 gives the list all spare height, and the header and footer keep their natural
    // size.
    column->addLayout(listArea, 1);

    column->addWidget(new Divider(Qt::Horizontal, this));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 8, 16, 8);
    footer->addStretch(1);
    auto* settings = new Button(tr("Settings"), Button::Style::plain, Button::ControlSize::regular, TextStyle(TextStyle::callout).font(), this);
    settings->setAction(std::move(onOpenSettings));
    footer->addWidget(settings);
    column->addLayout(footer);

    // The filter hides only the strip whose id is "updater".
    column->addWidget(new ProcessingStripsSection([](const QString& id) { return id != QLatin1String("updater"); }, this));

    connect(&m_history, &BrowserHistoryService::entriesChanged, this, &HistoryView::refreshEntries);
    connect(&m_history, &BrowserHistoryService::errorMessageChanged, this, &HistoryView::refreshStatus);
    connect(&m_history, &BrowserHistoryService::isLoadingChanged, this, &HistoryView::refreshStatus);
    // Fills the list and status once now, because the signals report only later changes.
    refreshEntries();
}

void HistoryView::refreshEntries() {
    // The list is rebuilt whole on each change; there are no incremental updates.
    m_list->clear();
    // An empty title falls back to the URL, so such an entry reads as its URL, the dash separator,
    // then the domain.
    for (const HistoryEntry& entry : m_history.entries())
        m_list->addItem((entry.title().isEmpty() ? entry.url() : entry.title()) + QStringLiteral("  —  ") + entry.domain());
    refreshStatus();
}

void HistoryView::refreshStatus() {
    const qsizetype count = m_history.entries().size();
    // An error message wins over everything. "Loading…" shows only while no entries are known, so
    // a reload over existing entries keeps showing the count. Otherwise the count is shown,
    // singular for exactly one and "0 pages" when empty.
    if (!m_history.errorMessage().isEmpty())
        m_status->setText(m_history.errorMessage());
    else if (m_history.isLoading() && count == 0)
        m_status->setText(tr("Loading…"));
    else
        m_status->setText(count == 1 ? tr("1 page") : tr("%1 pages").arg(count));
}

} // namespace cadrix
