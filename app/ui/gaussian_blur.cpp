/*
 * Blurs an image with two one-dimensional passes, along rows and then columns, which together give
 * the two-dimensional Gaussian. Pixels are unpacked into four floats each, alpha first, and
 * rounded back to bytes only at the end. Working on premultiplied values lets transparent pixels
 * add nothing to the colour, so edges fade without a dark fringe.
 */
#include "app/ui/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Covers 3 sigma to each side, beyond which the weights are negligible: sigma 1 gives radius 3 and
// 7 weights. Sigma must be above 0 because the weights divide by it. They are scaled to add up to
// 1, which keeps an even area at its own value.
std::vector<float> kernelFor(qreal sigma) {
    const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<float> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double weight = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[i + radius] = static_cast<float>(weight);
        sum += weight;
    }
    for (float& weight : kernel) {
        weight = static_cast<float>(weight / sum);
    }
    return kernel;
}

// One pass along rows (horizontal) or columns; pixels outside count as transparent.
void blurPass(const std::vector<float>& source, std::vector<float>& target, int width, int height,
              const std::vector<float>& kernel, bool horizontal) {
    const int radius = static_cast<int>(kernel.size() / 2);
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    for (int line = 0; line < lines; ++line) {
        for (int at = 0; at < length; ++at) {
            float sum[4] = {0, 0, 0, 0};
            // At position 0 with radius 3 only pixels 0 to 3 are read, with entries 3 to 6 of the
            // kernel. Their weights are not scaled up to make good the rest, so the image fades at
            // its borders.
            const int from = std::max(0, at - radius);
            const int to = std::min(length - 1, at + radius);
            for (int k = from; k <= to; ++k) {
                const int x = horizontal ? k : line;
                const int y = horizontal ? line : k;
                const float weight = kernel[k - at + radius];
                const float* pixel = &source[(static_cast<size_t>(y) * width + x) * 4];
                for (int c = 0; c < 4; ++c) {
                    sum[c] += pixel[c] * weight;
                }
            }
            const int x = horizontal ? at : line;
            const int y = horizontal ? line : at;
            float* out = &target[(static_cast<size_t>(y) * width + x) * 4];
            std::copy(sum, sum + 4, out);
        }
    }
}

}  // namespace

qreal blurRadiusToSigma(qreal blurRadius) {
    // A blur radius of 10 gives 6.2735; 0 or less gives 0, which gaussianBlur takes as no blur.
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

QImage gaussianBlur(const QImage& image, qreal sigma) {
    QImage input = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0) {
        return input;
    }
    // The kernel works in device pixels.
    const qreal deviceSigma = sigma * input.devicePixelRatio();
    const int width = input.width();
    const int height = input.height();
    std::vector<float> a(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(input.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            float* pixel = &a[(static_cast<size_t>(y) * width + x) * 4];
            pixel[0] = qAlpha(line[x]);
            pixel[1] = qRed(line[x]);
            pixel[2] = qGreen(line[x]);
            pixel[3] = qBlue(line[x]);
        }
    }
    // A pass needs separate buffers, since each output pixel reads neighbours that must not have
    // been blurred in that direction yet; the second pass writes back into a.
    std::vector<float> b(a.size());
    const std::vector<float> kernel = kernelFor(deviceSigma);
    blurPass(a, b, width, height, kernel, true);
    blurPass(b, a, width, height, kernel, false);
    QImage output(width, height, QImage::Format_ARGB32_Premultiplied);
    output.setDevicePixelRatio(input.devicePixelRatio());
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(output.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float* pixel = &a[(static_cast<size_t>(y) * width + x) * 4];
            const auto clamp = [](float value) {
                return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
            };
            // Each channel is rounded on its own, and a premultiplied colour may not exceed its
            // alpha, so the colours are capped at it.
            const int alpha = clamp(pixel[0]);
            line[x] = qRgba(std::min(clamp(pixel[1]), alpha), std::min(clamp(pixel[2]), alpha),
                            std::min(clamp(pixel[3]), alpha), alpha);
        }
    }
    return output;
}
