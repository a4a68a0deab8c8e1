// Looks at and closes an X window from outside, for black-box tests of the real program:
//
//   x_window_probe shot WINDOW FILE.png [X Y W H]  the window's pixels (or a region's) as a PNG
//   x_window_probe pixel WINDOW X Y [X Y ...]      "#rrggbb" per point, one per line
//   x_window_probe digest WINDOW X Y W H           a digest of a region (to see it change)
//   x_window_probe bands WINDOW RRGGBB TOL X Y W H  where a colour (each channel within TOL)
//                                                  shows in a region: "x y w h" for each band
//                                                  of rows holding it, top to bottom
//   x_window_probe close WINDOW                    WM_DELETE_WINDOW, as a window manager sends
//
// WINDOW is a decimal or 0x-hex X window id (as xdotool prints). Exit code 0 on success.
#include <QCryptographicHash>
#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x_close_request.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

struct ImageDestroy {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using XImagePtr = std::unique_ptr<XImage, ImageDestroy>;

std::optional<long> number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 0);
    if (end == text || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

// The window's current content; a null image when it is not viewable.
QImage grab(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        return {};
    }
    XImagePtr image(XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
    if (!image) {
        return {};
    }
    QImage out(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image.get(), x, y);
            line[x] = qRgb(static_cast<int>((pixel & image->red_mask) >> 16),
                           static_cast<int>((pixel & image->green_mask) >> 8),
                           static_cast<int>(pixel & image->blue_mask));
        }
    }
    return out;
}

bool near(QRgb pixel, QRgb wanted, long tolerance) {
    return std::abs(qRed(pixel) - qRed(wanted)) <= tolerance &&
           std::abs(qGreen(pixel) - qGreen(wanted)) <= tolerance &&
           std::abs(qBlue(pixel) - qBlue(wanted)) <= tolerance;
}

// Rows that hold the colour, grouped into bands of neighbouring rows, each with the columns
// where the colour shows.
void printBands(const QImage& image, QRgb wanted, long tolerance, QRect region) {
    region = region.intersected(image.rect());
    std::optional<QRect> band;
    const auto flush = [&band] {
        if (band) {
            std::printf("%d %d %d %d\n", band->x(), band->y(), band->width(), band->height());
            band.reset();
        }
    };
    for (int y = region.top(); y <= region.bottom(); ++y) {
        int first = -1;
        int last = -1;
        for (int x = region.left(); x <= region.right(); ++x) {
            if (near(image.pixel(x, y), wanted, tolerance)) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        if (first < 0) {
            flush();
            continue;
        }
        const QRect row(first, y, last - first + 1, 1);
        band = band ? band->united(row) : row;
    }
    flush();
}

int usage() {
    std::fputs("usage: x_window_probe shot|pixel|digest|bands|close WINDOW ...\n", stderr);
    return 2;
}

int run(Display* display, const std::string& command, Window window,
        const std::vector<long>& values, const char* file) {
    if (command == "close") {
        return requestWindowClose(display, window) ? 0 : 1;
    }
    const QImage image = grab(display, window);
    if (image.isNull()) {
        std::fputs("x_window_probe: the window is not viewable\n", stderr);
        return 1;
    }
    if (command == "shot" && (values.empty() || values.size() == 4)) {
        const QImage region =
            values.empty() ? image
                           : image.copy(static_cast<int>(values[0]), static_cast<int>(values[1]),
                                        static_cast<int>(values[2]), static_cast<int>(values[3]));
        return region.save(QString::fromLocal8Bit(file), "PNG") ? 0 : 1;
    }
    if (command == "pixel" && !values.empty() && values.size() % 2 == 0) {
        for (std::size_t i = 0; i < values.size(); i += 2) {
            const QPoint point(static_cast<int>(values[i]), static_cast<int>(values[i + 1]));
            if (!image.rect().contains(point)) {
                std::fputs("x_window_probe: a point lies outside the window\n", stderr);
                return 1;
            }
            const QRgb rgb = image.pixel(point);
            std::printf("#%02x%02x%02x\n", qRed(rgb), qGreen(rgb), qBlue(rgb));
        }
        return 0;
    }
    if (command == "bands" && values.size() == 6) {
        printBands(image, static_cast<QRgb>(values[0]), values[1],
                   QRect(static_cast<int>(values[2]), static_cast<int>(values[3]),
                         static_cast<int>(values[4]), static_cast<int>(values[5])));
        return 0;
    }
    if (command == "digest" && values.size() == 4) {
        const QImage region = image.copy(static_cast<int>(values[0]), static_cast<int>(values[1]),
                                         static_cast<int>(values[2]), static_cast<int>(values[3]));
        const QByteArray bytes(reinterpret_cast<const char*>(region.constBits()),
                               static_cast<qsizetype>(region.sizeInBytes()));
        std::puts(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().constData());
        return 0;
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return usage();
    }
    const std::string command = argv[1];
    const auto window = number(argv[2]);
    if (!window) {
        return usage();
    }
    const char* file = nullptr;
    std::vector<long> values;
    for (int i = 3; i < argc; ++i) {
        // The colour of "bands" is hexadecimal without a prefix.
        const bool colour = command == "bands" && i == 3;
        const auto value = colour ? number(("0x" + std::string(argv[i])).c_str()) : number(argv[i]);
        if (command == "shot" && i == 3) {
            file = argv[i];
        } else if (value) {
            values.push_back(*value);
        } else {
            return usage();
        }
    }
    if (command == "shot" && file == nullptr) {
        return usage();
    }
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        std::fputs("x_window_probe: cannot open the display\n", stderr);
        return 1;
    }
    return run(display.get(), command, static_cast<Window>(*window), values, file);
}
