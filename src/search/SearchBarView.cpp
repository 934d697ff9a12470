/*
 * Lays out the rounded search bar as a row: an icon, a stretching field and a 20-pixel end slot
 * holding both a spinner and a clear button. updateEnd shows at most one of the two, chosen from
 * the loading flag and the field text. setLoading, setText, typing and the clear button all call
 * it. Painting happens inside margins left for the shade: a soft shadow, the fill, a 1-pixel inner
 * stroke and, while the field has focus, an accent ring. Every application focus change repaints
 * the bar so the ring follows the field.
 */
#include "search/SearchBarView.h"

#include "search/SearchField.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Fonts.h"
#include "ui/ProgressSpinner.h"
#include "ui/SoftShadow.h"
#include "ui/SymbolView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace cadrix {

namespace {
// Room around the bar for its shade.
constexpr QMargins shadeRoom(8, 4, 8, 10);
constexpr qreal cornerRadius = 22.0;
} // namespace

SearchBarView::SearchBarView(const QString& placeholder, const Color& fill, const Color& stroke, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_stroke(stroke) {
    auto* row = new QHBoxLayout(this);
    // The layout margins are the shade room plus the padding, so the row sits inside the painted
    // bar: 8 + 20 = 28 px on each side, 4 + 14 above and 10 + 14 below.
    row->setContentsMargins(shadeRoom + QMargins(20, 14, 20, 14));
    row->setSpacing(10);
    row->addWidget(new SymbolView(QStringLiteral("sparkle.magnifyingglass"), 16, FontWeight::regular,
                                  SystemColor::secondaryLabel, this));

    m_field = makeSearchField(placeholder, Fonts::system(14, FontWeight::regular, FontDesign::monospaced), this);
    row->addWidget(m_field, 1);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        updateEnd();
        emit textEdited(text);
    });

    m_end = new QWidget(this);
    m_end->setFixedSize(20, 20);
    auto* end = new QHBoxLayout(m_end);
    end->setContentsMargins(0, 0, 0, 0);
    // The spinner gets 0.65 of the 20-pixel slot, which is 13.
    m_spinner = new ProgressSpinner(20 * 0.65, m_end);
    end->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_clear = new Button(QString(), Button::Style::plain, Button::ControlSize::regular,
                         Fonts::system(13, FontWeight::regular, FontDesign::monospaced), m_end);
    m_clear->setSymbol(QStringLiteral("xmark.circle.fill"), 13);
    m_clear->setForeground(SystemColor::tertiaryLabel);
    m_clear->setToolTip(tr("Clear"));
    m_clear->setAction([this] {
        m_field->clear();
        // clear() does not emit textEdited, so the empty text is reported explicitly after the end
        // slot is updated.
        updateEnd();
        emit textEdited(QString());
    });
    end->addWidget(m_clear, 0, Qt::AlignCenter);
    row->addWidget(m_end);
    // Sets the initial state of the end slot: not loading and no text, so both the spinner and the
    // clear button are hidden.
    updateEnd();
    Appearance::repaintOnChange(this);
    // The focus ring follows the field's focus.
    connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
}

QString SearchBarView::text() const { return m_field->text(); }

void SearchBarView::setText(const QString& text) {
    // Skipping an equal text keeps the cursor where it is, since setText would move it to the end.
    if (m_field->text() != text)
        m_field->setText(text);
    updateEnd();
}

void SearchBarView::setLoading(bool loading) {
    m_loading = loading;
    updateEnd();
}

void SearchBarView::updateEnd() {
    // While loading, the spinner replaces the clear button even when there is text. With neither
    // shown, the slot stays empty but keeps its 20 px.
    m_spinner->setVisible(m_loading);
    m_clear->setVisible(!m_loading && !m_field->text().isEmpty());
}

void SearchBarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = QRectF(rect()).marginsRemoved(shadeRoom.toMarginsF());
    // The radius is capped at half the bar's height, so a bar lower than 44 px gets fully round
    // ends.
    const qreal radius = qMin(cornerRadius, bar.height() / 2.0);
    SoftShadow::paint(p, bar, radius, Shade{Color(Qt::black).opacity(0.25), 6, 0, 3});
    p.setBrush(m_fill.resolve());
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(bar, radius, radius);
    // Stroked inside the edge.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m_stroke.resolve(), 1.0));
    // The inset is half the pen width, and the radius shrinks by the same amount, so the stroke
    // stays parallel to the fill's curved edge.
    p.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    if (m_field->hasFocus()) {
        p.setPen(QPen(Color(SystemColor::accent).opacity(0.6).resolve(), 2.0));
        // The 2-pixel ring centred 1 px inside covers the band from the bar's edge to 2 px in,
        // over the thin stroke.
        p.drawRoundedRect(bar.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

} // namespace cadrix
