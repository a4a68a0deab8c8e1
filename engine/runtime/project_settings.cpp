/*
 * Turns the caller's C settings into an object that owns its strings, so nothing points into the
 * caller's memory afterwards. The checks run before anything is copied, except that each entry
 * argument is checked as its turn comes; a failure sets the error text and yields nullopt.
 */
#include "project_settings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

namespace quillmere::engine {

// Null and empty stay an empty string instead of becoming the executable's folder. With the
// executable in /opt/app, "data/../assets" becomes "/opt/app/assets"; an absolute path is only
// cleaned.
QString ProjectSettings::resolvePath(const char* path) {
    if (path == nullptr || *path == '\0') {
        return {};
    }
    const QString text = QString::fromUtf8(path);
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(text));
}

std::optional<ProjectSettings> ProjectSettings::fromC(const QuillmereProjectSettings* settings,
                                                      std::string& error) {
    if (settings == nullptr) {
        error = "no project settings were given";
        return std::nullopt;
    }
    if (settings->app_library_path == nullptr || *settings->app_library_path == '\0') {
        error = "the project settings name no app module";
        return std::nullopt;
    }
    // A null array is accepted as long as the count is 0, because the loop below then never reads
    // it.
    if (settings->entry_argument_count < 0 ||
        (settings->entry_argument_count > 0 && settings->entry_arguments == nullptr)) {
        error = "the project settings' entry arguments are malformed";
        return std::nullopt;
    }
    ProjectSettings result;
    result._assetsPath = resolvePath(settings->assets_path);
    result._appLibraryPath = resolvePath(settings->app_library_path);
    const bool namedEntry = settings->entry_point != nullptr && *settings->entry_point != '\0';
    result._entryPoint = namedEntry ? settings->entry_point : QUILLMERE_APP_DEFAULT_ENTRY_POINT;
    for (int i = 0; i < settings->entry_argument_count; ++i) {
        const char* argument = settings->entry_arguments[i];
        if (argument == nullptr) {
            error = "entry argument " + std::to_string(i) + " is missing";
            return std::nullopt;
        }
        result._entryArguments.emplace_back(argument);
    }
    return result;
}

}  // namespace quillmere::engine
