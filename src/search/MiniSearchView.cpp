/*
 * Builds the mini-mode bar as one row: an exit button, a stretching search field and a fixed-width
 * area that holds the clear button. Typing or the clear button is reported as textEdited. setText
 * updates the field and the clear button's visibility without emitting anything. The exit button
 * emits expandRequested. Each time the view is shown, its field takes focus after a 300 ms delay,
 * and the background is painted in the history window colour.
 */
#include "search/MiniSearchView.h"

#include "search/HistoryPalette.h"
#include "search/SearchField.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Fonts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace cadrix {

MiniSearchView::MiniSearchView(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // The 16-pixel margins and the two 36-pixel end areas are equal on both sides, so the centred
    // text sits in the middle of the bar.
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);

    m_exit = new Button(QString(), Button::Style::plain, Button::ControlSize::regular, Fonts::system(11), this);
    m_exit->setSymbol(QStringLiteral("arrow.up.backward.and.arrow.down.forward"), 11);
    m_exit->setForeground(SystemColor::secondaryLabel);
    m_exit->setToolTip(tr("Exit mini mode"));
    m_exit->setFixedWidth(36);
    m_exit->setAction([this] { emit expandRequested(); });
    row->addWidget(m_exit);

    m_field = makeSearchField(tr("Ask any question about your history"),
                              Fonts::system(14, FontWeight::regular, FontDesign::monospaced), this);
    m_field->setAlignment(Qt::AlignCenter);
    row->addWidget(m_field, 1);

    // The clear button gets its own fixed-width container, so hiding the button leaves its 36
    // pixels in place and the field does not shift.
    auto* clearArea = new QWidget(this);
    clearArea->setFixedWidth(36);
    auto* clearRow = new QHBoxLayout(clearArea);
    clearRow->setContentsMargins(0, 0, 0, 0);
    m_clear = new Button(QString(), Button::Style::plain, Button::ControlSize::regular, Fonts::system(13), clearArea);
    m_clear->setSymbol(QStringLiteral("xmark.circle.fill"), 13);
    m_clear->setForeground(SystemColor::tertiaryLabel);
    m_clear->setToolTip(tr("Clear"));
    m_clear->setVisible(false);
    clearRow->addWidget(m_clear, 0, Qt::AlignCenter);
    row->addWidget(clearArea);

    // QLineEdit emits textEdited only for user edits, so setText below never reaches this handler.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        emit textEdited(text);
    });
    m_clear->setAction([this] {
        m_field->clear();
        m_clear->setVisible(false);
        // clear() is a programmatic change and does not emit textEdited, so the empty text is
        // reported here.
        emit textEdited(QString());
    });
    Appearance::repaintOnChange(this);
}

QString MiniSearchView::text() const { return m_field->text(); }

void MiniSearchView::setText(const QString& text) {
    // Skipping an equal text keeps the cursor where it is, since setText would move it to the end.
    if (m_field->text() != text)
        m_field->setText(text);
    m_clear->setVisible(!text.isEmpty());
}

void MiniSearchView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The guarded pointer becomes null if the field is destroyed during the delay, and the timer's
    // context drops the call if the view goes first.
    QPointer<QLineEdit> field = m_field;
    QTimer::singleShot(300, this, [field] {
        // Only a field that is still visible takes focus, so a view hidden again within 300 ms
        // does not take it.
        if (field && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
}

void MiniSearchView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), HistoryPalette::windowBackground().resolve());
}

} // namespace cadrix
