/*
 * Runs a list of plugin registrations and prints a line for each one that fails. registerAll
 * brings both kinds of failure, an exception and a returned text, down to one error string, and
 * failureLine words it. appPlugins supplies the list, whose single entry loads the fonts.
 */
#include "app/root/plugin_registrant.h"

#include <exception>

#include <quillmere/contract/log_text.h>

#include "app/log/console_log.h"
#include "app/models/app_error.h"
#include "app/theme/app_fonts.h"

int PluginRegistrant::registerAll(const std::vector<Plugin>& plugins) {
    int failures = 0;
    for (const Plugin& plugin : plugins) {
        std::string error;
        // The catch sits inside the loop, so one plugin that throws does not keep the later ones
        // from registering. With two plugins of which the first throws, the second still runs and
        // the result is 1.
        try {
            error = plugin.registerPlugin();
        } catch (...) {
            error = AppError::textOf(std::current_exception());
        }
        if (!error.empty()) {
            ConsoleLog::write(failureLine(plugin.name, error));
            ++failures;
        }
    }
    return failures;
}

std::vector<PluginRegistrant::Plugin> PluginRegistrant::appPlugins(const QString& fontsFolder) {
    // The folder is captured by value, as the function may be called after the argument is gone.
    return {{"AppFonts", [fontsFolder]() -> std::string {
                 const AppFonts::Result result = AppFonts::registerFrom(fontsFolder);
                 if (result.ok()) {
                     return {};
                 }
                 // Problems are collected, not returned at the first one: a file a.ttf that fails
                 // and a missing icon font give "cannot load a.ttf; no icon font in" and the
                 // folder.
                 QStringList problems;
                 if (!result.failed.isEmpty()) {
                     problems << QStringLiteral("cannot load %1").arg(result.failed.join(", "));
                 }
                 if (!result.hasInter) {
                     problems << QStringLiteral("no Inter font in %1").arg(fontsFolder);
                 }
                 if (!result.hasIcons) {
                     problems << QStringLiteral("no icon font in %1").arg(fontsFolder);
                 }
                 return problems.join("; ").toStdString();
             }}};
}

std::string PluginRegistrant::failureLine(const std::string& plugin, const std::string& error) {
    return "`" + plugin + "` threw an error: " + quillmere::contract::EscapeForLog(error) +
           ". The app may not function as expected until you remove this plugin from the "
           "app's package manifest.";
}
