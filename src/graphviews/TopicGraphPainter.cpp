#include "graphviews/TopicGraphPainter.h"

#include "graphviews/TopicGraphCanvas.h"
#include "ui/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <cstring>

namespace cadrix {

namespace {

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// Labels smaller than this on screen are not legible and are left out.
constexpr double kSmallestLegibleText = 2.5;

// A pen `width` view points wide; below a point wide, a one-point line made fainter in proportion.
QPen hairline(QColor color, double width) {
    if (width < 1) {
        color.setAlphaF(float(color.alphaF() * std::max(width, 0.25)));
        width = 1;
    }
    QPen pen(color, width);
    pen.setCosmetic(true);
    return pen;
}

// The part of `line` inside `rect` (Liang–Barsky), or none.
std::optional<QLineF> clipped(const QLineF& line, const QRectF& rect) {
    double t0 = 0, t1 = 1;
    const double dx = line.dx(), dy = line.dy();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {line.x1() - rect.left(), rect.right() - line.x1(), line.y1() - rect.top(), rect.bottom() - line.y1()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return std::nullopt;
    }
    return QLineF(line.pointAt(t0), line.pointAt(t1));
}

// How much of a pixel whose centre lies `distance` from a circle's centre the disc of `radius`
// covers: a pixel wide ramp across the rim.
inline float discCoverage(float distance, float radius) { return std::clamp(radius - distance + 0.5f, 0.0f, 1.0f); }

// Fills a circle and strokes its rim with a pen of the width, smoothed, onto a transparent image:
// what a painter does with an ellipse, worked out per pixel. A hundred small circles drawn this
// way cost less than one smoothed path each.
void paintCircle(QImage& image, const QPointF& centre, double radius, double pen, QRgb fill, QRgb stroke) {
    const QRgba64 f = QRgba64::fromArgb32(fill).premultiplied();
    const QRgba64 s = QRgba64::fromArgb32(stroke).premultiplied();
    const float fillC[4] = {f.alpha() / 65535.0f, f.red() / 65535.0f, f.green() / 65535.0f, f.blue() / 65535.0f};
    const float strokeC[4] = {s.alpha() / 65535.0f, s.red() / 65535.0f, s.green() / 65535.0f, s.blue() / 65535.0f};
    const float r = float(radius);
    const float outer = float(radius + pen / 2);
    const float inner = float(radius - pen / 2);
    // Pixels wholly outside the rim stay clear, and pixels wholly inside it take the fill alone.
    const float clear = outer + 0.5f;
    const float solid = std::min(r, inner) - 0.5f;
    const auto channel = [](float value) { return uint(std::clamp(value, 0.0f, 1.0f) * 255 + 0.5f); };
    const QRgb inside = qRgba(channel(fillC[1]), channel(fillC[2]), channel(fillC[3]), channel(fillC[0]));
    // The centre lies on a pixel corner or a pixel's middle line, so the circle mirrors onto itself
    // about it: a quarter is worked out and copied into the other three. Pixel x mirrors onto
    // pixel mirrorX − x (and rows alike); what no quarter reaches is clear.
    image.fill(Qt::transparent);
    const int width = image.width();
    const int height = image.height();
    const int mirrorX = int(std::lround(2 * centre.x())) - 1;
    const int mirrorY = int(std::lround(2 * centre.y())) - 1;
    for (int y = 0; y <= mirrorY / 2 && y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float dy = float(y + 0.5 - centre.y());
        for (int x = 0; x <= mirrorX / 2 && x < width; ++x) {
            const float dx = float(x + 0.5 - centre.x());
            const float squared = dx * dx + dy * dy;
            if (squared >= clear * clear)
                continue;
            QRgb value = inside;
            if (!(solid > 0 && squared <= solid * solid)) {
                const float d = std::sqrt(squared);
                const float filled = discCoverage(d, r);
                const float rim = discCoverage(d, outer) - discCoverage(d, inner);
                const float keep = filled * (1 - strokeC[0] * rim);
                value = qRgba(channel(strokeC[1] * rim + fillC[1] * keep), channel(strokeC[2] * rim + fillC[2] * keep),
                              channel(strokeC[3] * rim + fillC[3] * keep), channel(strokeC[0] * rim + fillC[0] * keep));
            }
            line[x] = value;
            if (const int across = mirrorX - x; across < width)
                line[across] = value;
        }
        if (const int down = mirrorY - y; down != y && down < height)
            std::memcpy(image.scanLine(down), line, size_t(width) * sizeof(QRgb));
    }
}

} // namespace

QRectF TopicGraphPainter::labelRect(const QPointF& centre, double radius) {
    return QRectF(centre.x() - 0.9 * radius, centre.y() - 0.55 * radius, 1.8 * radius, 1.1 * radius);
}

double TopicGraphPainter::labelFontSize(double radius) { return std::max(8.0, std::min(11.0, 0.35 * radius)); }

QFont TopicGraphPainter::labelFontOfSize(double size) { return Fonts::system(size, FontWeight::regular, FontDesign::standard); }

const QFont& TopicGraphPainter::labelFont(double size) {
    const int key = qRound(size * 100);
    auto it = m_fonts.find(key);
    if (it == m_fonts.end())
        it = m_fonts.insert(key, labelFontOfSize(size));
    return *it;
}

int TopicGraphPainter::screenFace(const QRawFont& shaped, int step) {
    const QString key = shaped.familyName() + QLatin1Char('\n') + shaped.styleName() + QLatin1Char('\n') +
                        QString::number(int(shaped.weight())) + QLatin1Char('\n') + QString::number(int(shaped.style())) +
                        QLatin1Char('\n') + QString::number(step);
    auto it = m_faceIndex.constFind(key);
    if (it != m_faceIndex.constEnd())
        return *it;
    ScreenFace face;
    face.face = shaped;
    face.face.setPixelSize(std::exp2(step / kTextSizeSteps));
    m_faces.append(face);
    m_faceIndex.insert(key, int(m_faces.size() - 1));
    return int(m_faces.size() - 1);
}

QStringList TopicGraphPainter::labelLines(const QString& topic, double radius) {
    const QFont font = labelFontOfSize(labelFontSize(radius));
    const QFontMetricsF metrics(font);
    const QRectF rect = labelRect(QPointF(), radius);
    QTextLayout layout(topic, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> ranges;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    const double lineHeight = metrics.lineSpacing();
    const int fitting = std::max(1, std::min(int(ranges.size()), int(rect.height() / lineHeight)));
    QStringList lines;
    for (int i = 0; i < fitting; ++i) {
        QString text = topic.mid(ranges[i].first, ranges[i].second).trimmed();
        if (i == fitting - 1 && fitting < ranges.size())
            text = metrics.elidedText(topic.mid(ranges[i].first).trimmed(), Qt::ElideRight, rect.width());
        lines.append(text);
    }
    return lines;
}

// The topic wrapped into the label rectangle, centred.
TopicGraphPainter::Label& TopicGraphPainter::label(const QString& id, const QString& topic, double radius) {
    auto it = m_labels.find(id);
    if (it != m_labels.end() && it->topic == topic && it->radius == radius)
        return *it;
    Label label;
    label.topic = topic;
    label.radius = radius;
    const QFont font = labelFont(labelFontSize(radius));
    const QFontMetricsF metrics(font);
    const QRectF rect = labelRect(QPointF(), radius);
    const QStringList lines = labelLines(topic, radius);
    const double lineHeight = metrics.lineSpacing();
    const double top = (rect.height() - lineHeight * lines.size()) / 2;
    // Each line is shaped once; its glyphs are then drawn at any zoom without laying it out again.
    QTextOption single(Qt::AlignLeft);
    single.setWrapMode(QTextOption::NoWrap);
    for (int i = 0; i < lines.size(); ++i) {
        QTextLayout lineLayout(lines[i], font);
        lineLayout.setTextOption(single);
        lineLayout.beginLayout();
        QTextLine line = lineLayout.createLine();
        if (line.isValid())
            line.setPosition(QPointF());
        lineLayout.endLayout();
        const double width = metrics.horizontalAdvance(lines[i]);
        const QPointF offset((rect.width() - width) / 2, top + lineHeight * i);
        for (const QGlyphRun& run : lineLayout.glyphRuns()) {
            label.runs.append(run);
            label.offsets.append(offset);
            label.centres.append(QPointF(width / 2, lineHeight / 2));
            label.sized.append(Label::Sized{});
        }
    }
    return *m_labels.insert(id, label);
}

const QColor& TopicGraphPainter::categoryColor(const QString& category, ColorScheme scheme) {
    if (scheme != m_categoryScheme) {
        m_categoryColors.clear();
        m_categoryScheme = scheme;
    }
    auto it = m_categoryColors.find(category);
    if (it == m_categoryColors.end())
        it = m_categoryColors.insert(category, topicCategoryColor(category).resolve(scheme));
    return *it;
}

QByteArray TopicGraphPainter::spriteKey(const SpriteLook& look, qreal ratio) {
    const qint32 fields[] = {qint32(look.fill), qint32(look.stroke), qint32(std::lround(look.deviceRadius * 8)),
                             qint32(std::lround(look.devicePen * 16)), qint32(std::lround(ratio * 100)), look.halfX, look.halfY};
    return QByteArray(reinterpret_cast<const char*>(fields), sizeof fields);
}

QByteArray TopicGraphPainter::spriteFamily(const SpriteLook& look, qreal ratio) {
    const qint32 share = look.deviceRadius > 0 ? qint32(std::lround(look.devicePen / look.deviceRadius * 4096)) : 0;
    const qint32 fields[] = {qint32(look.fill), qint32(look.stroke), share, qint32(std::lround(ratio * 100))};
    return QByteArray(reinterpret_cast<const char*>(fields), sizeof fields);
}

// The same circle in the same colours at the same size (to an eighth of a pixel) and at the same
// place within a pixel (to half a pixel) is drawn once. A zoom animation asks for new sizes every
// frame, so the cache is emptied once it grows past a few megabytes.
const TopicGraphPainter::Sprite& TopicGraphPainter::sprite(const SpriteLook& look, qreal ratio) {
    const QByteArray key = spriteKey(look, ratio);
    auto it = m_sprites.find(key);
    if (it != m_sprites.end())
        return *it;

    constexpr qsizetype kSpriteBudget = 8 * 1024 * 1024;
    if (m_spriteBytes > kSpriteBudget) {
        m_sprites.clear();
        m_spriteFamilies.clear();
        m_spriteBytes = 0;
    }
    const double radius = std::lround(look.deviceRadius * 8) / 8.0;
    const double pen = std::lround(look.devicePen * 16) / 16.0;
    // Room for the pen's outer half, the half-pixel shift and a pixel of smoothing on every side.
    Sprite sprite;
    sprite.origin = int(std::ceil(radius + pen / 2 + 1));
    sprite.radius = radius;
    sprite.centre = QPointF(sprite.origin + look.halfX * 0.5, sprite.origin + look.halfY * 0.5);
    const int size = 2 * sprite.origin + 1;
    sprite.image = QImage(size, size, QImage::Format_ARGB32_Premultiplied); // every pixel is set
    paintCircle(sprite.image, sprite.centre, radius, pen, look.fill, look.stroke);
    sprite.image.setDevicePixelRatio(ratio);
    m_spriteBytes += sprite.image.sizeInBytes();
    m_spriteFamilies[spriteFamily(look, ratio)].insert(qint32(std::lround(radius * 8)), key);
    return *m_sprites.insert(key, sprite);
}

const TopicGraphPainter::Sprite* TopicGraphPainter::nearbySprite(const SpriteLook& look, qreal ratio) {
    const auto family = m_spriteFamilies.constFind(spriteFamily(look, ratio));
    if (family == m_spriteFamilies.constEnd() || family->isEmpty())
        return nullptr;
    const qint32 wanted = qint32(std::lround(look.deviceRadius * 8));
    auto above = family->lowerBound(wanted);
    auto best = above;
    if (above == family->constEnd() || (above != family->constBegin() && wanted - std::prev(above).key() < above.key() - wanted))
        best = std::prev(above);
    // Within a fifth of the size, a scaled circle looks the same while it moves.
    const double scale = double(wanted) / double(std::max(best.key(), 1));
    if (scale < 0.8 || scale > 1.25)
        return nullptr;
    const auto found = m_sprites.constFind(best.value());
    return found == m_sprites.constEnd() ? nullptr : &*found;
}

namespace {

// x × a / 255 for the four 8-bit channels of x at once.
inline uint byteMul(uint x, uint a) {
    uint t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

} // namespace

void TopicGraphPainter::drawPixelLines(QImage& image, const QList<QLineF>& lines, QRgb color, double lineWidth) {
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    if (width <= 0 || height <= 0)
        return;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const uint inverse = 255 - qAlpha(color);
    // In each column (or row, for steep lines) the pixels whose centres lie within the line's
    // thickness measured along that column (one for a line a pixel wide), followed in 16.16 fixed
    // point.
    for (const QLineF& line : lines) {
        const double dx = line.dx();
        const double dy = line.dy();
        if (!std::isfinite(dx) || !std::isfinite(dy))
            continue;
        const bool steep = std::abs(dy) > std::abs(dx);
        QPointF a = steep ? QPointF(line.y1(), line.x1()) : line.p1();
        QPointF b = steep ? QPointF(line.y2(), line.x2()) : line.p2();
        if (a.x() > b.x())
            std::swap(a, b);
        const double run = b.x() - a.x();
        if (!(run > 0))
            continue;
        const double slope = (b.y() - a.y()) / run;
        // Only the columns inside the image: a line may reach far beyond it.
        const int along = steep ? height : width;
        const int across = steep ? width : height;
        const double first = std::max(std::ceil(a.x() - 0.5), 0.0);
        const double last = std::min(std::floor(b.x() - 0.5), double(along - 1));
        if (first > last)
            continue;
        const int thickness = std::max(1, int(std::lround(lineWidth * std::sqrt(1 + slope * slope))));
        qint64 y = std::llround((a.y() + (first + 0.5 - a.x()) * slope - (thickness - 1) / 2.0) * 65536.0);
        const qint64 step = std::llround(slope * 65536.0);
        // Along a row, the next pixel is the next word; along a column, the next line.
        const qsizetype alongStride = steep ? stride : 4;
        const qsizetype acrossStride = steep ? 4 : stride;
        uchar* start = bits + qsizetype(first) * alongStride;
        if (thickness == 1) {
            for (int i = int(first); i <= int(last); ++i, y += step, start += alongStride) {
                const qint64 j = y >> 16;
                if (j < 0 || j >= across)
                    continue;
                QRgb* pixel = reinterpret_cast<QRgb*>(start + j * acrossStride);
                *pixel = *pixel ? color + byteMul(*pixel, inverse) : color; // most pixels are clear
            }
            continue;
        }
        for (int i = int(first); i <= int(last); ++i, y += step, start += alongStride) {
            const qint64 from = std::max<qint64>(y >> 16, 0);
            const qint64 to = std::min<qint64>((y >> 16) + thickness, across);
            for (qint64 j = from; j < to; ++j) {
                QRgb* pixel = reinterpret_cast<QRgb*>(start + j * acrossStride);
                *pixel = *pixel ? color + byteMul(*pixel, inverse) : color;
            }
        }
    }
}

void TopicGraphPainter::paint(QPainter& painter, const TopicGraphCanvas& canvas, ColorScheme scheme, const QRectF& viewRect) {
    const double zoom = canvas.displayZoom();
    const QPointF pan = canvas.displayPan();
    if (!(zoom > 0))
        return;
    const QRectF world((viewRect.topLeft() - pan) / zoom, viewRect.size() / zoom);

    const std::optional<QSet<QString>> highlight = canvas.highlightedNodeIDs();
    const QColor primary = Theme::systemColor(SystemColor::label, scheme);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    m_newSpritesLeft = kNewSpritesPerFrame;
    m_needsAnotherFrame = false;
    // Frames that refine a still picture are counted; a moved picture starts afresh.
    if (zoom != m_lastZoom || pan != m_lastPan)
        m_refiningFrames = 0;
    m_lastZoom = zoom;
    m_lastPan = pan;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (canvas.edgesReady()) {
        // Edges are drawn in view coordinates with hairline pens, cut to the view first: stroking
        // long scaled lines is what a frame would otherwise spend its time on.
        const QRectF bounds = viewRect.adjusted(-4, -4, 4, 4);
        const QList<EdgeSegment>& segments = canvas.edgeSegments();
        const int count = std::min(int(segments.size()), canvas.visibleEdgeCount());
        const QSize pixels = (viewRect.size() * ratio).toSize();
        EdgeLayerKey key{zoom, pan.x(), pan.y(), viewRect.x(), viewRect.y(), viewRect.width(), viewRect.height(),
                         ratio, scheme, canvas.layoutGeneration(), highlight};
        // The faint edges already on the layer stay there while nothing they were drawn for changed.
        const bool keep = m_edgeLayer.size() == pixels && key == m_edgeKey && count >= m_edgesDrawn;
        if (!keep) {
            if (m_edgeLayer.size() != pixels) {
                m_edgeLayer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
                m_edgeLayer.fill(0);
            } else {
                for (int y = m_edgeReach.top(); y <= m_edgeReach.bottom(); ++y)
                    std::memset(m_edgeLayer.scanLine(y) + m_edgeReach.left() * 4, 0, size_t(m_edgeReach.width()) * 4);
            }
            m_edgeReach = QRect();
            m_edgesDrawn = 0;
            m_edgeKey = std::move(key);
        }
        m_edgeLayer.setDevicePixelRatio(1.0);
        m_plainLines.clear();
        m_strongLines.clear();
        for (int i = 0; i < count; ++i) {
            const EdgeSegment& s = segments[i];
            const bool strongLine = highlight && highlight->contains(s.fromID) && highlight->contains(s.toID);
            if (!strongLine && i < m_edgesDrawn)
                continue;
            std::optional<QLineF> line = clipped(QLineF(s.from * zoom + pan, s.to * zoom + pan), bounds);
            if (!line)
                continue;
            (strongLine ? m_strongLines : m_plainLines).append(*line);
        }
        m_edgesDrawn = count;
        QColor separator = Theme::systemColor(SystemColor::separator, scheme);
        const double layerOpacity = separator.alphaF() * 0.12;
        if (!m_plainLines.isEmpty()) {
            // The many faint lines go onto a layer in full colour, and the layer onto the view at the
            // lines' opacity: one blend of the view instead of one per line.
            separator.setAlphaF(1.0);
            // Lines this faint (a few levels of the separator colour) look the same without smoothing,
            // and are set pixel by pixel: one device pixel wide when zoomed out, one point at the zoom
            // otherwise.
            const QPen pen = hairline(separator, 1 * zoom);
            const double lineWidth = std::max(1.0, zoom * ratio);
            // Only the part of the layer the lines reach is laid over the view.
            double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
            for (QLineF& line : m_plainLines) {
                line = QLineF((line.p1() - viewRect.topLeft()) * ratio, (line.p2() - viewRect.topLeft()) * ratio);
                left = std::min({left, line.x1(), line.x2()});
                right = std::max({right, line.x1(), line.x2()});
                top = std::min({top, line.y1(), line.y2()});
                bottom = std::max({bottom, line.y1(), line.y2()});
            }
            const QRect reach = QRect(QPoint(int(std::floor(left - lineWidth)) - 1, int(std::floor(top - lineWidth)) - 1),
                                      QPoint(int(std::ceil(right + lineWidth)) + 1, int(std::ceil(bottom + lineWidth)) + 1))
                                    .intersected(m_edgeLayer.rect());
            if (!reach.isEmpty()) {
                drawPixelLines(m_edgeLayer, m_plainLines, qPremultiply(pen.color().rgba()), lineWidth);
                m_edgeReach = m_edgeReach.united(reach);
            }
        }
        if (!m_edgeReach.isEmpty()) {
            painter.setOpacity(layerOpacity);
            painter.drawImage(QRectF(viewRect.topLeft() + QPointF(m_edgeReach.topLeft()) / ratio, QSizeF(m_edgeReach.size()) / ratio),
                              m_edgeLayer, QRectF(m_edgeReach));
            painter.setOpacity(1.0);
        }
        painter.setPen(hairline(withOpacity(primary, 0.65), 2 * zoom));
        painter.drawLines(m_strongLines);
    }

    // Sprites are copied in the view's own coordinates; large circles and labels are drawn in the
    // world's, scaled.
    const QTransform view = painter.transform();
    const QTransform scaled = QTransform::fromScale(zoom, zoom) * QTransform::fromTranslate(pan.x(), pan.y()) * view;
    enum class Space { view, world };
    Space space = Space::view;
    const auto useWorld = [&](bool world) {
        const Space wanted = world ? Space::world : Space::view;
        if (wanted != space) {
            painter.setTransform(world ? scaled : view);
            space = wanted;
        }
    };

    const QList<TopicNode>& laid = canvas.laid();
    const int count = std::min(int(laid.size()), canvas.visibleNodeCount());
    // Faces for every size a zoom passes through stay held, a few dozen over the whole range; an
    // unusual number of them is let go between frames.
    if (m_faces.size() >= kMostScreenFaces) {
        m_faces.clear();
        m_faceIndex.clear();
        ++m_faceGeneration;
    }
    const std::optional<QString> selectedId = canvas.selectedNode() ? std::optional(canvas.selectedNode()->id) : std::nullopt;
    const std::optional<QString> hoveredId = canvas.hoveredId();
    const QColor labelColor = withOpacity(primary, 0.85);
    for (int i = 0; i < count; ++i) {
        const TopicNode& node = laid[i];
        const double r = node.radius;
        const QRectF circle(node.position.x() - r, node.position.y() - r, 2 * r, 2 * r);
        if (!circle.adjusted(-2, -2, 2, 2).intersects(world))
            continue;
        const bool inSet = !highlight || highlight->contains(node.id);
        const double dim = inSet ? 1.0 : 0.1;
        const bool selected = selectedId == node.id;
        const bool hovered = hoveredId == node.id;
        const QColor& color = categoryColor(node.category, scheme);
        const QColor fill = withOpacity(color, (selected ? 0.35 : hovered ? 0.28 : 0.15) * dim);
        const QColor stroke = withOpacity(color, (selected ? 1.0 : 0.6) * dim);
        const double penWidth = selected ? 2 : 1.5;

        const double deviceRadius = r * zoom * ratio;
        if (deviceRadius <= kLargestSpriteRadius) {
            // The centre in device pixels, to the nearest half pixel.
            const QPointF centre = (node.position * zoom + pan) * ratio;
            const double halvesX = std::round(centre.x() * 2);
            const double halvesY = std::round(centre.y() * 2);
            const double pixelX = std::floor(halvesX / 2);
            const double pixelY = std::floor(halvesY / 2);
            const SpriteLook look{fill.rgba(), stroke.rgba(), deviceRadius, penWidth * zoom * ratio,
                                  int(halvesX - 2 * pixelX), int(halvesY - 2 * pixelY)};
            useWorld(false);
            // A frame at a new zoom needs a new sprite for nearly every circle; past a few, the
            // sprite of the circle at a nearby zoom is scaled, and the next frame draws it exactly.
            const Sprite* nearby = nullptr;
            if (!m_sprites.contains(spriteKey(look, ratio)) && m_newSpritesLeft <= 0)
                nearby = nearbySprite(look, ratio);
            if (nearby) {
                const double k = deviceRadius / nearby->radius;
                const QPointF exact = (node.position * zoom + pan) * ratio;
                const QSizeF size = QSizeF(nearby->image.size()) * k;
                const QRectF target(exact - nearby->centre * k, size);
                // Without smoothing of its edges the scaled copy takes the painter's fast path.
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.drawImage(QRectF(target.topLeft() / ratio, target.size() / ratio), nearby->image);
                painter.setRenderHint(QPainter::Antialiasing, true);
                m_needsAnotherFrame = true;
            } else {
                if (!m_sprites.contains(spriteKey(look, ratio)))
                    --m_newSpritesLeft;
                const Sprite& s = sprite(look, ratio);
                const QPointF corner(pixelX - s.origin, pixelY - s.origin);
                painter.drawImage(corner / ratio, s.image);
            }
        } else {
            useWorld(true);
            painter.setBrush(fill);
            painter.setPen(QPen(stroke, penWidth));
            painter.drawEllipse(circle);
        }

        if ((inSet || selected) && labelFontSize(r) * zoom >= kSmallestLegibleText) {
            Label& text = label(node.id, node.topic, r);
            const QPointF origin = labelRect(node.position, r).topLeft();
            // Each line is drawn about its own centre in a face of the size it has on screen, the
            // nearest of a few sizes per doubling: a glyph made once at a size serves every label
            // and every zoom that shows it at that size, instead of every frame of a zoom making
            // all of them anew.
            for (int l = 0; l < text.runs.size(); ++l) {
                const QGlyphRun& run = text.runs[l];
                const double shapedSize = run.rawFont().pixelSize();
                if (!(shapedSize > 0))
                    continue;
                const int step = int(std::lround(std::log2(shapedSize * zoom) * kTextSizeSteps));
                Label::Sized& sized = text.sized[l];
                if (sized.step != step || sized.generation != m_faceGeneration || sized.face < 0) {
                    sized.face = screenFace(run.rawFont(), step);
                    sized.step = step;
                    sized.generation = m_faceGeneration;
                    sized.scale = m_faces[sized.face].face.pixelSize() / shapedSize;
                    sized.positions = run.positions();
                    for (QPointF& position : sized.positions)
                        position *= sized.scale;
                }
                const QPointF onView = (origin + text.offsets[l] + text.centres[l]) * zoom + pan;
                const QPointF start = onView - text.centres[l] * sized.scale;
                ScreenFace& face = m_faces[sized.face];
                face.glyphs.append(run.glyphIndexes());
                for (const QPointF& position : sized.positions)
                    face.positions.append(start + position);
            }
        }
    }
    // The labels go on last, a run per face: each glyph lies inside its own node's circle.
    useWorld(false);
    painter.setPen(labelColor);
    for (ScreenFace& face : m_faces) {
        if (face.glyphs.isEmpty())
            continue;
        QGlyphRun run;
        run.setRawFont(face.face);
        run.setGlyphIndexes(face.glyphs);
        run.setPositions(face.positions);
        painter.drawGlyphRun(QPointF(), run);
        face.glyphs.clear();
        face.positions.clear();
    }
    painter.restore();
    m_refiningFrames = m_needsAnotherFrame ? m_refiningFrames + 1 : 0;
}

} // namespace cadrix
