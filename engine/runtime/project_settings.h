#pragma once

#include <QtCore/QString>

#include <optional>
#include <string>
#include <vector>

#include "quillmere_engine.h"

namespace quillmere::engine {

// The engine's own copy of the start-up settings, with paths resolved against the folder of
// the running executable.
class ProjectSettings {
public:
    // Empty with `error` set when the settings cannot be used.
    static std::optional<ProjectSettings> fromC(const QuillmereProjectSettings* settings,
                                                std::string& error);

    const QString& assetsPath() const { return _assetsPath; }
    const QString& appLibraryPath() const { return _appLibraryPath; }
    const std::string& entryPoint() const { return _entryPoint; }
    const std::vector<std::string>& entryArguments() const { return _entryArguments; }

    static QString resolvePath(const char* path);

private:
    QString _assetsPath;
    QString _appLibraryPath;
    std::string _entryPoint;
    std::vector<std::string> _entryArguments;
};

}  // namespace quillmere::engine
