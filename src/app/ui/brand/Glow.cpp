#include "app/ui/brand/Glow.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace wyndlark::ui {

namespace {

std::vector<float> kernel(double sigma) {
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> weights(static_cast<std::size_t>(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) {
        const double w = std::exp(-(i * i) / (2 * sigma * sigma));
        weights[static_cast<std::size_t>(i + reach)] = static_cast<float>(w);
        sum += w;
    }
    for (float& w : weights) {
        w = static_cast<float>(w / sum);
    }
    return weights;
}

// A shape's blurred coverage, and the last tint of it drawn.
struct Blurred {
    QPainterPath local;
    double sigma = 0;
    QImage mask;
    QColor tint;
    QImage tinted;
};

// The shapes blurred most recently on this thread, newest first. A view repaints the same shape
// many times (on every frame of an animation beside or inside it), and the blur is by far the
// dearest step of a glow.
constexpr std::size_t kKeptBlurs = 24;
thread_local std::deque<Blurred> t_blurred;

Blurred& blurred(const QPainterPath& local, QSize size, double sigma) {
    const auto kept = std::ranges::find_if(t_blurred, [&](const Blurred& b) {
        return b.sigma == sigma && b.mask.size() == size && b.local == local;
    });
    if (kept != t_blurred.end()) {
        if (kept != t_blurred.begin()) {
            Blurred found = std::move(*kept);
            t_blurred.erase(kept);
            t_blurred.push_front(std::move(found));
        }
        return t_blurred.front();
    }
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter coverage(&mask);
        coverage.setRenderHint(QPainter::Antialiasing);
        coverage.fillPath(local, Qt::black);
    }
    Glow::blur(mask, sigma);
    t_blurred.push_front(Blurred{local, sigma, std::move(mask), {}, {}});
    if (t_blurred.size() > kKeptBlurs) {
        t_blurred.pop_back();
    }
    return t_blurred.front();
}

QImage tinted(const QImage& mask, const QColor& colour) {
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    const double alpha = colour.alphaF();
    const QRgb rgb = colour.rgb();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* in = mask.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const double a = in[x] / 255.0 * alpha;
            out[x] = qRgba(static_cast<int>(std::lround(qRed(rgb) * a)),
                           static_cast<int>(std::lround(qGreen(rgb) * a)),
                           static_cast<int>(std::lround(qBlue(rgb) * a)),
                           static_cast<int>(std::lround(255 * a)));
        }
    }
    return tinted;
}

} // namespace

void Glow::blur(QImage& mask, double sigma) {
    if (sigma <= 0 || mask.isNull()) {
        return;
    }
    const std::vector<float> weights = kernel(sigma);
    const int reach = static_cast<int>(weights.size() / 2);
    const int width = mask.width();
    const int height = mask.height();
    std::vector<float> buffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto at = [width](int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    };
    // Across, from the mask into the buffer.
    for (int y = 0; y < height; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int k = -reach; k <= reach; ++k) {
                const int sx = x + k;
                if (sx >= 0 && sx < width) {
                    sum += weights[static_cast<std::size_t>(k + reach)] * line[sx];
                }
            }
            buffer[at(x, y)] = sum;
        }
    }
    // Down, from the buffer back into the mask.
    for (int y = 0; y < height; ++y) {
        uchar* line = mask.scanLine(y);
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int k = -reach; k <= reach; ++k) {
                const int sy = y + k;
                if (sy >= 0 && sy < height) {
                    sum += weights[static_cast<std::size_t>(k + reach)] * buffer[at(x, sy)];
                }
            }
            line[x] = static_cast<uchar>(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
}

void Glow::paint(QPainter& painter, const QPainterPath& shape, const QColor& colour, double radius,
                 QPointF offset) {
    if (colour.alpha() == 0 || shape.isEmpty()) {
        return;
    }
    // The glow is drawn in device pixels, so that it is as sharp as the painter's target.
    // The engine's device is the real target also while a widget's painting is redirected into
    // an image (a screenshot at pixel ratio 2), where the painter's own device is the widget.
    const QPaintDevice* target =
        painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : painter.device();
    const double ratio = target != nullptr ? target->devicePixelRatioF() : 1.0;
    const QTransform toPixels = painter.worldTransform() * QTransform::fromScale(ratio, ratio);
    const double scale = std::sqrt(std::abs(toPixels.determinant()));
    const double sigma = std::max(radius, 0.0) / 2 * scale;
    const QPainterPath pixels = toPixels.map(shape.translated(offset));
    const int margin = static_cast<int>(std::ceil(3 * sigma)) + 1;
    const QRect area =
        pixels.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    if (area.isEmpty()) {
        return;
    }
    Blurred& glow = blurred(pixels.translated(-area.topLeft()), area.size(), sigma);
    if (glow.tinted.isNull() || glow.tint != colour) {
        glow.tint = colour;
        glow.tinted = tinted(glow.mask, colour);
    }
    // Set on the kept image itself: on a copy it would copy the pixels.
    glow.tinted.setDevicePixelRatio(ratio);
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(area.x() / ratio, area.y() / ratio), glow.tinted);
    painter.restore();
}

} // namespace wyndlark::ui
