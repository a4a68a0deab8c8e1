#pragma once

#include <QPixmap>
#include <QString>

// The engine's asset folder (data/assets beside the app module) and the images in it. The app
// root provides one instance through StateScope; screens read it to draw the logo.
class AppAssets {
public:
    static constexpr const char* kLogoPath = "images/quillmere_logo.png";

    explicit AppAssets(QString assetFolder);

    const QString& folder() const { return _folder; }
    // The product logo, loaded on first use; null when the file is missing.
    const QPixmap& logo() const;

private:
    QString _folder;
    mutable QPixmap _logo;
    mutable bool _logoLoaded = false;
};
