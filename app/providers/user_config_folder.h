#pragma once

#include <QString>

// The folder of the user's own settings: on Windows the roaming application data folder
// (%APPDATA%), which follows the user to other machines of a domain; elsewhere the user's
// config folder ($XDG_CONFIG_HOME or ~/.config).
QString userConfigFolder();
