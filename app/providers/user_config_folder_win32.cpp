#include "app/providers/user_config_folder.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <QDir>
#include <QStandardPaths>

QString userConfigFolder() {
    // Qt's config location on Windows is the local folder, which does not roam.
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path))) {
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    }
    CoTaskMemFree(path);
    if (folder.isEmpty()) {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
    return folder;
}
