#pragma once

#include "ui/Theme.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QGlyphRun>
#include <QRawFont>
#include <QSet>

#include <optional>

class QPainter;

namespace cadrix {

class TopicGraphCanvas;

// Draws a topic graph canvas: the visible edges as thin lines (those between highlighted nodes
// stronger), then every visible node as a tinted circle with its topic written inside. Only what
// lies in the view is drawn; the labels are shaped into glyph runs once and shaped again only for
// new nodes or sizes, so a zoom redraws them without laying them out. Circles that are small on
// screen are worked out once per look (size, colours, pen, place within a pixel) into a sprite and
// then copied, and the faint one-pixel edges of a zoomed-out graph are set pixel by pixel: smoothing
// hundreds of small curves and thin lines is what a fitted frame would otherwise spend its time on.
// The faint edges stay on their layer from frame to frame while the view, the highlight and the
// layout stay the same, so a still picture, or one that reveals more edges, redraws only the new ones.
class TopicGraphPainter {
public:
    // Paints in view coordinates; `viewRect` is the part of the view to draw.
    void paint(QPainter& painter, const TopicGraphCanvas& canvas, ColorScheme scheme, const QRectF& viewRect);

    // The label rectangle and font size of a node of radius r at the origin.
    static QRectF labelRect(const QPointF& centre, double radius);
    static double labelFontSize(double radius);
    // The label face of a size: the system font (not its monospaced design).
    static QFont labelFontOfSize(double size);
    // The lines a topic is written in inside the label rectangle of a node of radius r: broken
    // between words where it can, the last line that fits ending in an ellipsis when text remains.
    static QStringList labelLines(const QString& topic, double radius);

    // Draws lines `lineWidth` pixels wide (in the image's pixels) without smoothing, blending the
    // premultiplied `color` over what is there; what falls outside the image is left out.
    static void drawPixelLines(QImage& image, const QList<QLineF>& lines, QRgb color, double lineWidth = 1);

    // How many circle sprites are held.
    int spriteCount() const { return int(m_sprites.size()); }
    // The last frame drew some circles from sprites of a nearby size, scaled (a frame at a new zoom
    // makes only so many new sprites): another frame at the same place draws them exactly.
    // A picture so large that its sprites do not all stay held never settles: it is not asked for
    // again and again.
    bool needsAnotherFrame() const { return m_needsAnotherFrame && m_refiningFrames <= kMostRefiningFrames; }
    // New circle sprites a frame makes at most while it can scale one of a nearby size instead.
    static constexpr int kNewSpritesPerFrame = 24;
    static constexpr int kMostRefiningFrames = 60;
    // Circles up to this radius in device pixels are drawn from sprites.
    static constexpr double kLargestSpriteRadius = 128;

private:
    struct Label {
        QString topic;
        double radius = 0;
        QList<QGlyphRun> runs;
        QList<QPointF> offsets; // of each run's line from the label rectangle's top-left corner
        QList<QPointF> centres; // of each run's line from its offset
        // Each run in the face of its size on screen, as last drawn.
        struct Sized {
            int face = -1; // in m_faces of the generation
            int generation = 0;
            int step = 0;
            double scale = 1;
            QList<QPointF> positions; // of the glyphs in that face, from the line's start
        };
        QList<Sized> sized;
    };
    Label& label(const QString& id, const QString& topic, double radius);
    // The label font of a size, made once.
    const QFont& labelFont(double size);
    // The face a label shaped in `shaped` is drawn in on screen, the same face at the pixel size of
    // the step, 2^(step / kTextSizeSteps): its place in m_faces, held between frames.
    int screenFace(const QRawFont& shaped, int step);
    static constexpr double kTextSizeSteps = 8; // per doubling
    static constexpr qsizetype kMostScreenFaces = 256;

    // A circle as it looks on screen, in device pixels; its centre lies `halfX` and `halfY` half
    // pixels (0 or 1) right of and below a pixel corner.
    struct SpriteLook {
        QRgb fill = 0;
        QRgb stroke = 0;
        double deviceRadius = 0;
        double devicePen = 0;
        int halfX = 0;
        int halfY = 0;
    };
    struct Sprite {
        QImage image;
        int origin = 0; // the pixel corner the centre is placed from, from the top-left in both directions
        double radius = 0;    // in device pixels
        QPointF centre;       // of the circle, in the image's pixels
    };
    static QByteArray spriteKey(const SpriteLook& look, qreal ratio);
    // Sprites of one pair of colours whose pen keeps the same share of the radius: one circle at
    // different zooms.
    static QByteArray spriteFamily(const SpriteLook& look, qreal ratio);
    const Sprite& sprite(const SpriteLook& look, qreal ratio);
    // The held sprite of the look's family nearest in size, when one is near enough to be scaled.
    const Sprite* nearbySprite(const SpriteLook& look, qreal ratio);
    const QColor& categoryColor(const QString& category, ColorScheme scheme);

    QHash<QString, Label> m_labels;
    QHash<QByteArray, Sprite> m_sprites;
    QHash<QByteArray, QMap<qint32, QByteArray>> m_spriteFamilies; // sprite keys by radius in eighths of a pixel
    qsizetype m_spriteBytes = 0;
    int m_newSpritesLeft = 0;
    bool m_needsAnotherFrame = false;
    int m_refiningFrames = 0; // frames in a row of one still picture that drew scaled circles
    double m_lastZoom = 0;
    QPointF m_lastPan;
    QHash<QString, QColor> m_categoryColors;
    ColorScheme m_categoryScheme = ColorScheme::light;
    QHash<int, QFont> m_fonts; // by size in hundredths of a point
    // A face labels are drawn in, and the glyphs of the frame being painted gathered for it.
    struct ScreenFace {
        QRawFont face;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    QList<ScreenFace> m_faces;
    QHash<QString, int> m_faceIndex; // by face and size step
    int m_faceGeneration = 0;
    QList<QLineF> m_plainLines;  // kept between frames to spare the allocation
    QList<QLineF> m_strongLines;
    // The faint edges drawn so far onto m_edgeLayer, and what they were drawn for: while the view,
    // the highlight and the layout stay the same, a frame adds only the edges revealed since.
    // Outside m_edgeReach the layer is clear.
    struct EdgeLayerKey {
        // Exact numbers: the lines fall on pixels by rounding.
        double zoom = 0;
        double panX = 0, panY = 0;
        double viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
        qreal ratio = 0;
        ColorScheme scheme = ColorScheme::light;
        quint64 layout = 0;
        std::optional<QSet<QString>> highlight;
        bool operator==(const EdgeLayerKey&) const = default;
    };
    QImage m_edgeLayer;
    EdgeLayerKey m_edgeKey;
    int m_edgesDrawn = 0;
    QRect m_edgeReach;
};

} // namespace cadrix
