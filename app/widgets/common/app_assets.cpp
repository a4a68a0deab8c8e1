/*
 * Loads the logo from the given folder at the first request and tries only once, even when that
 * load fails.
 */
#include "app/widgets/common/app_assets.h"

#include <QDir>

AppAssets::AppAssets(QString assetFolder) : _folder(std::move(assetFolder)) {}

const QPixmap& AppAssets::logo() const {
    if (!_logoLoaded) {
        _logoLoaded = true;
        _logo.load(QDir(_folder).filePath(QString::fromLatin1(kLogoPath)));
    }
    return _logo;
}
