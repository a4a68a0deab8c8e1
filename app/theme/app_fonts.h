#pragma once

#include <QString>
#include <QStringList>

// Registers the application's font files (Inter in nine weights, Material Icons) from the
// data/fonts folder with Qt's font database. Call once at start, before the first widget
// paints; later calls with the same folder change nothing.
class AppFonts {
public:
    static constexpr const char* kIconFamily = "Material Icons";

    struct Result {
        QStringList loaded;  // file names registered
        QStringList failed;  // file names Qt refused
        bool hasInter = false;
        bool hasIcons = false;
        bool ok() const { return hasInter && hasIcons && failed.isEmpty(); }
    };

    // fontsFolder is data/fonts beside the app module.
    static Result registerFrom(const QString& fontsFolder);
};
