#pragma once

#include <quillmere_engine.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillmere::host {

// The engine start-up settings: where the app module and its data lie, and the arguments the
// app module's entry function receives. Owns its strings; projectSettings() lends them to the
// engine for the duration of a view-controller creation.
class EngineSettings {
public:
    // Name of the engine's asset folder inside the data folder.
    static constexpr std::string_view kAssetFolderName = "assets";

    EngineSettings() = default;
    EngineSettings(const EngineSettings& other);
    EngineSettings& operator=(const EngineSettings& other);

    // Settings for a data folder beside the executable; paths stay relative (the engine
    // resolves them against the executable's folder) and use the platform's separator.
    static EngineSettings fromDataFolder(std::string_view dataFolder, char separator,
                                         std::vector<std::string> entryArguments);

    const std::string& assetsPath() const { return _assetsPath; }
    const std::string& icuDataPath() const { return _icuDataPath; }
    const std::string& appLibraryPath() const { return _appLibraryPath; }
    const std::string& entryPoint() const { return _entryPoint; }
    const std::vector<std::string>& entryArguments() const { return _entryArguments; }

    // Valid while this object lives and is not changed.
    const QuillmereProjectSettings& projectSettings() const { return _projectSettings; }

private:
    void _refreshProjectSettings();

    std::string _assetsPath;
    std::string _icuDataPath;
    std::string _appLibraryPath;
    std::string _entryPoint;
    std::vector<std::string> _entryArguments;
    std::vector<const char*> _argumentPointers;
    QuillmereProjectSettings _projectSettings{};
};

}  // namespace quillmere::host
