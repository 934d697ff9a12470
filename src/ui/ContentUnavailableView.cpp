/*
 * Builds a column of symbol, title and optional description inside fixed margins.
 */
#include "ui/ContentUnavailableView.h"

#include "ui/Label.h"
#include "ui/SymbolView.h"
#include "ui/TextStyle.h"

#include <QVBoxLayout>

namespace cadrix {

ContentUnavailableView::ContentUnavailableView(const QString& title, const QString& symbol, const QString& description,
                                               QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(0);
    // This stretch and the one at the end split the spare height equally, which keeps the group
    // vertically centred.
    column->addStretch(1);
    column->addWidget(new SymbolView(symbol, 40, FontWeight::regular, SystemColor::secondaryLabel, this), 0,
                      Qt::AlignHCenter);
    column->addSpacing(12);
    m_title = new Label(title, TextStyle(TextStyle::title2).font(FontWeight::bold), SystemColor::label, this);
    m_title->setAlignment(Qt::AlignCenter);
    // Word wrap lets a long title break over several lines within the side margins.
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_description = new Label(description, TextStyle(TextStyle::callout).font(), SystemColor::secondaryLabel, this);
    m_description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_description->setWordWrap(true);
    // An empty description hides its label and drops the 6-point gap, so the title sits alone
    // under the symbol.
    m_description->setVisible(!description.isEmpty());
    column->addSpacing(description.isEmpty() ? 0 : 6);
    column->addWidget(m_description);
    column->addStretch(1);
}

QString ContentUnavailableView::title() const { return m_title->text(); }

QString ContentUnavailableView::description() const { return m_description->text(); }

} // namespace cadrix
