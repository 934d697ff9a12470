/*
 * Draws and drives one tile of the browser picker. The constructor connects clicked to tap, which
 * animates m_reboundScale down and back up and calls the action at once; paintEvent draws the tile
 * scaled by that value. setInstalled decides whether the tile takes part at all: it reloads the
 * picture and switches mouse, Tab focus and cursor off for an uninstalled browser. It also updates
 * geometry, since an uninstalled tile is taller by its note line. sizeHint and paintEvent stack
 * the same constants, so the two must stay in step.
 */
#include "onboarding/BrowserIconButton.h"

#include "onboarding/BrowserImages.h"
#include "ui/AnimatedValue.h"
#include "ui/Appearance.h"
#include "ui/Color.h"
#include "ui/Fonts.h"
#include "ui/SoftShadow.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace cadrix {

namespace {
// Layout in points: tile side and corner radius, the picture's square inside it, room above and
// beside the tile for its shadows, and the gap between tile, name and note.
constexpr qreal tileSide = 80.0;
constexpr qreal tileRadius = 18.0;
constexpr qreal imageSide = 52.0;
constexpr qreal shadeRoom = 12.0;
constexpr qreal spacing = 8.0;

QFont nameFont() { return Fonts::system(13, FontWeight::medium, FontDesign::monospaced); }
QFont noteFont() { return Fonts::system(10, FontWeight::regular, FontDesign::monospaced); }
} // namespace

BrowserIconButton::BrowserIconButton(BrowserKind browser, std::function<void()> action, QWidget* parent)
    : KeyboardButton(parent), m_browser(browser), m_action(std::move(action)) {
    setAccessibleName(browser.displayName());
    setText(browser.displayName());
    connect(this, &QAbstractButton::clicked, this, &BrowserIconButton::tap);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // This runs even though m_installed already starts false, because m_image is still null. The
    // picture and the uninstalled mouse, focus and cursor state are therefore set from the start.
    setInstalled(false); // until the picker has asked
    Appearance::repaintOnChange(this);
}

void BrowserIconButton::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void BrowserIconButton::setInstalled(bool installed) {
    // Skips only when the state is unchanged and a picture is loaded; otherwise the picture is
    // reloaded, since an installed browser can have its own icon.
    if (installed == m_installed && !m_image.isNull())
        return;
    const bool changed = installed != m_installed;
    m_installed = installed;
    m_image = BrowserImages::pixmap(m_browser, imageSide, devicePixelRatioF());
    // A browser that is not installed takes no part in hit testing.
    setAttribute(Qt::WA_TransparentForMouseEvents, !installed);
    // Nor does Tab stop on it.
    setFocusPolicy(installed ? Qt::TabFocus : Qt::NoFocus);
    // A tile that holds focus as it becomes uninstalled passes focus to the next widget.
    if (!installed && hasFocus())
        focusNextChild();
    setCursor(installed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Only a flip of the installed state changes the size hint (the note line), so geometry is
    // updated only then.
    if (changed)
        updateGeometry();
    update();
}

QSize BrowserIconButton::sizeHint() const {
    const qreal nameHeight = QFontMetricsF(nameFont()).height();
    // Height stacks shadow room, tile, gap and name line; an uninstalled tile adds another gap and
    // the note line. Width is 80 + 2 × 12 = 104 points, and height gets 2 more.
    qreal height = shadeRoom + tileSide + spacing + nameHeight;
    if (!m_installed)
        height += spacing + QFontMetricsF(noteFont()).height();
    return QSizeF(tileSide + 2 * shadeRoom, height + 2).toSize();
}

QRectF BrowserIconButton::tileRect() const {
    // Centred across the widget, with its top at shadeRoom to match the room sizeHint leaves above
    // it.
    return QRectF((width() - tileSide) / 2.0, shadeRoom, tileSide, tileSide);
}

void BrowserIconButton::tap() {
    // Taps on an uninstalled browser are ignored, including those sent through
    // BrowserPickerView::select.
    if (!m_installed)
        return;
    // Stopping the running bounce first lets a quick second tap start from the current scale, so
    // two animations never drive m_reboundScale at once.
    AnimatedValue::stop(m_rebound);
    QPointer<BrowserIconButton> self(this);
    auto apply = [self](qreal value) {
        if (self) {
            self->m_reboundScale = value;
            self->update();
        }
    };
    // Two stages: an ease-out from the current scale to 0.85, then, on completion, a spring back
    // to 1.0. The spring is stored in m_rebound so a later tap can stop it too.
    m_rebound = AnimatedValue::run(this, Animation::easeOut(0.08), m_reboundScale, 0.85, apply, [self, apply] {
        if (self)
            self->m_rebound = AnimatedValue::run(self, Animation::spring(0.32, 0.42), self->m_reboundScale, 1.0, apply);
    });
    if (m_action)
        m_action(); // at once, not after the bounce
}

void BrowserIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF tile = tileRect();

    p.save();
    // Opacity, scale and shadows apply only until restore, so the name and note below are neither
    // dimmed nor scaled.
    p.setOpacity(m_installed ? 1.0 : 0.4);
    // Translate to the centre, scale, translate back: the bounce shrinks the tile about its centre
    // rather than its corner.
    p.translate(tile.center());
    p.scale(m_reboundScale, m_reboundScale);
    p.translate(-tile.center());
    SoftShadow::paint(p, tile, tileRadius, {Color(Qt::black).opacity(0.1), 3, 0, 1});
    SoftShadow::paint(p, tile, tileRadius, {Color(Qt::black).opacity(0.06), 6, 0, 3});
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(tile, tileRadius, tileRadius);
    if (m_selected) {
        p.setPen(QPen(appAccentColor().resolve(), 2));
        p.setBrush(Qt::NoBrush);
        // Inset by one point, with a radius one smaller, so the 2-point ring lies inside the
        // tile's edge.
        p.drawRoundedRect(tile.adjusted(1, 1, -1, -1), tileRadius - 1, tileRadius - 1);
    }
    if (showsFocusRing()) {
        // Outside the tile, apart from the selection's ring inside it.
        p.setPen(QPen(Color(SystemColor::accent).resolve(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(-4, -4, 4, 4), tileRadius + 4, tileRadius + 4);
    }
    const QRectF imageRect(tile.center().x() - imageSide / 2, tile.center().y() - imageSide / 2, imageSide, imageSide);
    // The picture keeps its aspect ratio inside the 52-point square centred on the tile, drawn
    // from the pixmap's whole rect.
    const QSizeF fitted = (m_image.deviceIndependentSize()).scaled(imageRect.size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRectF(imageRect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), m_image,
                 QRectF(m_image.rect()));
    p.restore();

    const QFontMetricsF nameMetrics(nameFont());
    // The name line spans the full widget width, one gap below the unscaled tile.
    QRectF line(0, tile.bottom() + spacing, width(), nameMetrics.height());
    p.setFont(nameFont());
    p.setPen(Color(m_installed ? SystemColor::label : SystemColor::secondaryLabel).resolve());
    p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, m_browser.displayName());
    // Uninstalled tiles add the note line, matching the extra height in sizeHint.
    if (!m_installed) {
        const QRectF note(0, line.bottom() + spacing, width(), QFontMetricsF(noteFont()).height());
        p.setFont(noteFont());
        p.setPen(Color(SystemColor::secondaryLabel).resolve());
        p.drawText(note, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Not installed"));
    }
}

} // namespace cadrix
