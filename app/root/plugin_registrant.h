#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>

// Registers the app's platform plugins before main runs. Today that is the font loader's
// files; a plugin that fails is reported in one line and start-up goes on without it (text
// then falls back to the system's fonts).
class PluginRegistrant {
public:
    struct Plugin {
        std::string name;
        // Throws, or returns an error text, when registration fails; "" on success.
        std::function<std::string()> registerPlugin;
    };

    // Registers each plugin in order; returns how many failed.
    static int registerAll(const std::vector<Plugin>& plugins);

    // The plugins of the app: the fonts in `fontsFolder` (data/fonts).
    static std::vector<Plugin> appPlugins(const QString& fontsFolder);

    // The one line printed for a plugin that failed.
    static std::string failureLine(const std::string& plugin, const std::string& error);
};
