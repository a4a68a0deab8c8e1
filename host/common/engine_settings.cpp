/*
 * Keeps the start-up settings as owned strings together with a C struct that points into them.
 * Those pointers are right only for the object that holds the strings, so every path that fills or
 * copies the strings ends in _refreshProjectSettings, which rebuilds the struct.
 */
#include "engine_settings.h"

#include <utility>

namespace quillmere::host {
namespace {

constexpr std::string_view kIcuDataFileName = "icudtl.dat";
constexpr std::string_view kAppLibraryFileName = "app.so";

std::string Join(std::string_view folder, char separator, std::string_view name) {
    std::string path(folder);
    path += separator;
    path += name;
    return path;
}

}  // namespace

// A memberwise copy would leave the struct pointing into the other object's strings, so the struct
// is left out of the copy and rebuilt. Declaring the copy operations also suppresses implicit
// moves; a move request lands here and is rebuilt as well.
EngineSettings::EngineSettings(const EngineSettings& other)
    : _assetsPath(other._assetsPath)
    , _icuDataPath(other._icuDataPath)
    , _appLibraryPath(other._appLibraryPath)
    , _entryPoint(other._entryPoint)
    , _entryArguments(other._entryArguments) {
    _refreshProjectSettings();
}

EngineSettings& EngineSettings::operator=(const EngineSettings& other) {
    if (this != &other) {
        _assetsPath = other._assetsPath;
        _icuDataPath = other._icuDataPath;
        _appLibraryPath = other._appLibraryPath;
        _entryPoint = other._entryPoint;
        _entryArguments = other._entryArguments;
        _refreshProjectSettings();
    }
    return *this;
}

// With the folder "data" and the separator '/', the assets path becomes "data/assets" and the app
// library "data/app.so". The entry point stays empty.
EngineSettings EngineSettings::fromDataFolder(std::string_view dataFolder, char separator,
                                              std::vector<std::string> entryArguments) {
    EngineSettings settings;
    settings._assetsPath = Join(dataFolder, separator, kAssetFolderName);
    settings._icuDataPath = Join(dataFolder, separator, kIcuDataFileName);
    settings._appLibraryPath = Join(dataFolder, separator, kAppLibraryFileName);
    settings._entryArguments = std::move(entryArguments);
    settings._refreshProjectSettings();
    return settings;
}

// Must run after any change to the strings, since assigning to one may move its characters. The
// argument pointers are collected first, because growing the vector could move the array whose
// address is stored last.
void EngineSettings::_refreshProjectSettings() {
    _argumentPointers.clear();
    for (const std::string& argument : _entryArguments) {
        _argumentPointers.push_back(argument.c_str());
    }
    _projectSettings.assets_path = _assetsPath.c_str();
    _projectSettings.icu_data_path = _icuDataPath.c_str();
    _projectSettings.app_library_path = _appLibraryPath.c_str();
    // Empty selects the app module's default entry point.
    _projectSettings.entry_point = _entryPoint.c_str();
    _projectSettings.entry_argument_count = static_cast<int>(_argumentPointers.size());
    _projectSettings.entry_arguments = _argumentPointers.data();
}

}  // namespace quillmere::host
