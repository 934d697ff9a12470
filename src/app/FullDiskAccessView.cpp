/*
 * Builds a centred column that asks for Full Disk Access: a symbol, a title, one row per reason
 * text, a wide button and a footnote hint, all parented to one width-capped column widget. The
 * button's action calls enable(), which checks with the permission manager, opens its settings
 * address on macOS and starts its polling; the view itself never waits for the result.
 */
#include "app/FullDiskAccessView.h"

#include "history/PermissionManager.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/SymbolView.h"
#include "ui/TextStyle.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace cadrix {

namespace {
// Upper bound on the column's width in pixels: on a wider window the column stays this wide and
// centred; on a narrower one it shrinks and the texts wrap.
constexpr int columnWidth = 420;

// One reason row: a symbol at the body text's point size in a fixed 20-pixel slot, so each row's
// text starts at the same x, then a wrapping label that takes the remaining width (stretch 1).
// Both are top-aligned so the symbol sits beside the first line of a wrapped text.
QWidget* reasonRow(const QString& symbol, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const TextStyle body = TextStyle::body;
    auto* icon = new SymbolView(symbol, body.pointSize(), FontWeight::regular, SystemColor::secondaryLabel, row);
    icon->setFixedWidth(20);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new Label(text, body.font(), SystemColor::secondaryLabel, row);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(label, 1, Qt::AlignTop);
    return row;
}
} // namespace

// The browser's display name is spliced into the first two texts; the third is the same for every
// browser. The constructor pairs these by index with its three symbols.
QStringList FullDiskAccessView::reasonTexts(BrowserKind browser) {
    const QString name = browser.displayName();
    return {
        QStringLiteral("Norvo reads your ") + name + QStringLiteral(" history file to capture pages as you browse."),
        name + QStringLiteral("'s history is stored in a protected folder that requires Full Disk Access."),
        QStringLiteral("Your history stays on this computer. Only page titles and addresses go to the AI service, to name topics."),
    };
}

FullDiskAccessView::FullDiskAccessView(PermissionManager& permissionManager, BrowserKind browser, QWidget* parent)
    : QWidget(parent), m_permissionManager(permissionManager) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    column->setMaximumWidth(columnWidth);
    outer->addWidget(column, 1, Qt::AlignHCenter);

    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Equal stretches before the symbol and after the hint centre the whole stack vertically.
    stack->addStretch(1);

    auto* shield = new SymbolView(QStringLiteral("lock.shield"), 52, FontWeight::thin, SystemColor::label, column);
    stack->addWidget(shield, 0, Qt::AlignHCenter);
    stack->addSpacing(28);

    auto* title = new Label(tr("One permission needed"), TextStyle(TextStyle::title2).font(FontWeight::semibold),
                            SystemColor::label, column);
    title->setAlignment(Qt::AlignCenter);
    stack->addWidget(title, 0, Qt::AlignHCenter);
    stack->addSpacing(12);

    auto* reasons = new QVBoxLayout;
    reasons->setContentsMargins(32, 0, 32, 0);
    reasons->setSpacing(8);
    const QStringList texts = reasonTexts(browser);
    const QStringList symbols{QStringLiteral("clock.arrow.circlepath"), QStringLiteral("internaldrive"),
                              QStringLiteral("lock.laptopcomputer")};
    // Indexes symbols by the text's position, so a fourth text without a fourth symbol would read
    // past the end of the symbol list.
    for (qsizetype i = 0; i < texts.size(); ++i)
        reasons->addWidget(reasonRow(symbols[i], texts[i], column));
    stack->addLayout(reasons);
    stack->addSpacing(36);

    m_enable = new Button(tr("Enable"), Button::Style::borderedProminent, Button::ControlSize::large,
                          TextStyle(TextStyle::body).font(), column);
    m_enable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_enable->setAction([this] { enable(); });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(32, 0, 32, 0);
    buttonRow->addWidget(m_enable);
    stack->addLayout(buttonRow);
    stack->addSpacing(12);

    // Created empty so the markdown format is set before the text; the double asterisks then
    // render as bold instead of showing as typed.
    auto* hint = new Label({}, TextStyle(TextStyle::footnote).font(), SystemColor::secondaryLabel, column);
    hint->setTextFormat(Qt::MarkdownText);
    hint->setText(tr("In Full Disk Access, toggle on **Norvo**."));
    hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    hint->setWordWrap(true);
    stack->addWidget(hint);
    stack->addStretch(1);

    Appearance::repaintOnChange(this);
}

void FullDiskAccessView::enable() {
    // Returns at once when access is already there, so a click after granting opens nothing and
    // starts no poll.
    if (m_permissionManager.hasFullDiskAccess())
        return;
#ifdef Q_OS_MACOS
    QDesktopServices::openUrl(m_permissionManager.settingsURL());
#endif
    // Elsewhere there is no such settings pane to open; the poll still watches for access.
    m_permissionManager.startPermissionPolling();
}

} // namespace cadrix
