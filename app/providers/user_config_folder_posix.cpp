/*
 * Answers userConfigFolder() with Qt's generic config location, without creating it.
 */
#include "app/providers/user_config_folder.h"

#include <QStandardPaths>

QString userConfigFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
