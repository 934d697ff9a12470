/*
 * Renders blurred shadows. A shape's alpha is copied into a float buffer padded by the blur margin
 * and blurred by separable passes: three box pairs when the deviation is at least 3 device pixels,
 * and an exact Gaussian below that. The result is tinted with the colour into a premultiplied
 * image. Rounded-rectangle shades are kept in a process-wide QCache limited by bytes and keyed by
 * their parameters, while shapes given as images are blurred on every call. paint() draws the
 * image up and left by the margin, plus the shade offset.
 */
#include "ui/SoftShadow.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <array>
#include <cmath>
#include <vector>

namespace cadrix {

namespace {

// One pass of a Gaussian blur along rows or columns; values outside the image count as 0.
void gaussianPass(const std::vector<float>& in, std::vector<float>& out, int width, int height,
                  const std::vector<float>& kernel, bool rows) {
    // Clipping j to the line drops the terms whose input counts as 0, so sums taper off near the
    // ends instead of being renormalised.
    const int reach = int(kernel.size() / 2);
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const int stride = rows ? 1 : width;
    for (int line = 0; line < lines; ++line) {
        // A row is a contiguous run starting at line * width, while a column starts at its x and
        // steps by width.
        const int base = rows ? line * width : line;
        for (int i = 0; i < length; ++i) {
            float sum = 0.0f;
            const int from = qMax(0, i - reach);
            const int to = qMin(length - 1, i + reach);
            for (int j = from; j <= to; ++j)
                sum += in[base + j * stride] * kernel[j - i + reach];
            out[base + i * stride] = sum;
        }
    }
}

// Box sizes of three passes that together approximate a Gaussian of the given deviation (good
// from a few pixels up; smaller blurs use the exact kernel).
std::array<int, 3> boxSizes(qreal sigma) {
    constexpr int n = 3;
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = int(std::floor(ideal));
    // Box widths must be odd so that each box centres on its pixel.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // m is how many of the three boxes take the smaller width so that their summed variances come
    // closest to sigma squared; e.g. sigma 3 gives an ideal of 6.08, lower 5, upper 7, and m 1.5
    // rounded to 2, so the sizes are 5, 5 and 7.
    const qreal m = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int smaller = qRound(m);
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i)
        sizes[i] = i < smaller ? lower : upper;
    return sizes;
}

// One box pass along rows or columns, with a running sum; values outside count as 0.
void boxPass(const std::vector<float>& in, std::vector<float>& out, int width, int height, int radius, bool rows) {
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const int stride = rows ? 1 : width;
    const float scale = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const int base = rows ? line * width : line;
        float sum = 0.0f;
        // Primes the window for i = 0, which covers 0..radius; its left half lies outside the line
        // and adds nothing.
        for (int i = 0; i <= qMin(radius, length - 1); ++i)
            sum += in[base + i * stride];
        for (int i = 0; i < length; ++i) {
            // Dividing by the full box width even where the box overhangs the edge gives the same
            // taper as zero padding.
            out[base + i * stride] = sum * scale;
            // After writing i, the window moves to i + 1 by adding the sample entering on the
            // right and dropping the one at i - radius.
            if (i + radius + 1 < length)
                sum += in[base + (i + radius + 1) * stride];
            if (i - radius >= 0)
                sum -= in[base + (i - radius) * stride];
        }
    }
}

std::vector<float> gaussianKernel(qreal sigma) {
    // Reaches three deviations on each side, at least one tap; the weights are normalised to sum
    // to 1 so a flat interior keeps its value.
    const int reach = qMax(1, qCeil(3.0 * sigma));
    std::vector<float> kernel(size_t(2 * reach + 1));
    double total = 0.0;
    for (int i = -reach; i <= reach; ++i) {
        const double w = std::exp(-(i * i) / (2.0 * sigma * sigma));
        kernel[size_t(i + reach)] = float(w);
        total += w;
    }
    for (auto& w : kernel)
        w = float(w / total);
    return kernel;
}

QString cacheKey(const QSizeF& size, qreal corner, const QColor& color, qreal radius, qreal dpr) {
    return QStringLiteral("%1x%2/%3/%4/%5/%6")
        .arg(size.width())
        .arg(size.height())
        .arg(corner)
        .arg(color.rgba64().toArgb32(), 0, 16)
        .arg(radius)
        .arg(dpr);
}

QCache<QString, QImage>& cache() {
    // Main thread only, like all painting; about 32 MB of shade images at most.
    static QCache<QString, QImage> images(32 * 1024 * 1024);
    return images;
}

} // namespace

// Three deviations, rounded up to whole points; e.g. radius 0.5 gives 2, and zero or a negative
// radius gives no padding.
qreal SoftShadow::margin(qreal radius) { return radius > 0.0 ? std::ceil(3.0 * radius) : 0.0; }

QImage SoftShadow::blurred(const QImage& shape, const QColor& color, qreal radius) {
    const qreal dpr = shape.devicePixelRatio();
    // The margin is converted to device pixels and rounded up; e.g. radius 16 at ratio 2 gives 48
    // * 2 = 96 pixels on each side.
    const int m = qCeil(margin(radius) * dpr);
    // Only the shape's coverage is used; its colours are discarded.
    const QImage alpha = shape.convertToFormat(QImage::Format_Alpha8);
    const int w = alpha.width() + 2 * m;
    const int h = alpha.height() + 2 * m;
    std::vector<float> a(size_t(w) * size_t(h), 0.0f);
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* line = alpha.constScanLine(y);
        for (int x = 0; x < alpha.width(); ++x)
            a[size_t(y + m) * w + size_t(x + m)] = line[x] / 255.0f;
    }
    const qreal sigma = radius * dpr;
    std::vector<float> tmp(a.size());
    // Below 3 device pixels the exact kernel is used; a zero or negative sigma leaves the alpha
    // unblurred.
    if (sigma >= 3.0) {
        for (int box : boxSizes(sigma)) {
            boxPass(a, tmp, w, h, (box - 1) / 2, true);
            // Each pair writes back into a, so the three pairs compound and both branches leave
            // the result in a.
            boxPass(tmp, a, w, h, (box - 1) / 2, false);
        }
    } else if (sigma > 0.0) {
        const std::vector<float> kernel = gaussianKernel(sigma);
        gaussianPass(a, tmp, w, h, kernel, true);
        gaussianPass(tmp, a, w, h, kernel, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    const float ca = color.alphaF();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Clamped because float sums can overshoot 1 slightly; scaling every channel by k
            // makes the pixels premultiplied.
            const float k = qBound(0.0f, a[size_t(y) * w + size_t(x)], 1.0f) * ca;
            line[x] = qRgba(qRound(color.red() * k), qRound(color.green() * k), qRound(color.blue() * k), qRound(255 * k));
        }
    }
    return out;
}

QImage SoftShadow::image(const QSizeF& size, qreal cornerRadius, const QColor& color, qreal radius, qreal dpr) {
    const QString key = cacheKey(size, cornerRadius, color, radius, dpr);
    if (const QImage* hit = cache().object(key))
        return *hit;
    // At least one pixel each way, so an empty or tiny size still gives a valid image.
    QImage shape(qMax(1, qCeil(size.width() * dpr)), qMax(1, qCeil(size.height() * dpr)), QImage::Format_Alpha8);
    shape.setDevicePixelRatio(dpr);
    shape.fill(0);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        // The corner is capped at half the shorter side, so an oversized radius yields a capsule
        // or a circle.
        const qreal corner = qMin(cornerRadius, qMin(size.width(), size.height()) / 2.0);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), size), corner, corner);
        p.fillPath(path, Qt::black);
    }
    auto* result = new QImage(blurred(shape, color, radius));
    // The copy is taken before insert because QCache takes ownership of result and deletes it at
    // once if its cost exceeds the limit.
    const QImage copy = *result;
    // The cost is the image's size in bytes, capped to fit QCache's int.
    cache().insert(key, result, int(qMin<qsizetype>(result->sizeInBytes(), INT_MAX)));
    return copy;
}

void SoftShadow::paint(QPainter& painter, const QRectF& shape, qreal cornerRadius, const Shade& shade) {
    if (shape.isEmpty())
        return;
    // The shade is rendered at the device's pixel ratio, or at 1 when the painter has no device.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage img = image(shape.size(), cornerRadius, shade.color.resolve(), shade.radius, dpr);
    const qreal m = margin(shade.radius);
    // Moving back by the margin lines the unblurred shape up with the shape's top-left, and the
    // shade offset is then added.
    painter.drawImage(shape.topLeft() + QPointF(shade.x - m, shade.y - m), img);
}

void SoftShadow::paint(QPainter& painter, const QImage& shape, const QPointF& topLeft, const Shade& shade) {
    // Blurred afresh on every call; nothing is cached for this form.
    const QImage img = blurred(shape, shade.color.resolve(), shade.radius);
    const qreal m = margin(shade.radius);
    painter.drawImage(topLeft + QPointF(shade.x - m, shade.y - m), img);
}

} // namespace cadrix
