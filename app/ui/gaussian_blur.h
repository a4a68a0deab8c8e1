#pragma once

#include <QImage>

// A normal (Gaussian) blur of an image's pixels with the given sigma in pixels, as the
// toolkit's blurred shadows and glows use. Premultiplied ARGB in, the same format out; the
// image keeps its size, so leave a margin of about 3 sigma around what you blur.
QImage gaussianBlur(const QImage& image, qreal sigma);

// The sigma of a shadow's "blur radius" (Material's convention: radius * 0.57735 + 0.5).
qreal blurRadiusToSigma(qreal blurRadius);
