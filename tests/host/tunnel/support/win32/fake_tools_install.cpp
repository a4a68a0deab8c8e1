#include "../fake_tools_install.h"

#include <random>
#include <string>

#include "../scoped_env.h"

namespace quillmere::tunnel::test_support {
namespace fs = std::filesystem;
namespace {

const fs::path kPrimaryFolder = L"C:\\Program Files\\WireGuard";
const fs::path kSecondaryFolder = L"C:\\Program Files (x86)\\WireGuard";
const std::string kSystemPath = "C:\\windows\\system32;C:\\windows";

}  // namespace

// Each test starts from a machine without WireGuard, then puts the stand-ins in one place.
FakeToolsInstall::FakeToolsInstall(ToolPlace place, ToolSet set) {
    std::error_code ignored;
    // Whatever these folders held is deleted and not put back afterwards. A missing folder is no
    // error.
    fs::remove_all(kPrimaryFolder, ignored);
    fs::remove_all(kSecondaryFolder, ignored);
    switch (place) {
        case ToolPlace::Primary:
            _folder = kPrimaryFolder;
            break;
        case ToolPlace::Secondary:
            _folder = kSecondaryFolder;
            break;
        case ToolPlace::CurrentFolderOnly: {
            std::random_device random;
            // The random number keeps this folder apart from those of other runs.
            _folder = fs::temp_directory_path() / ("quillmere-tools-" + std::to_string(random()));
            break;
        }
        case ToolPlace::SearchPath: {
            // The search takes tools only from the program folders.
            std::random_device random;
            _folder =
                fs::path(L"C:\\Program Files") / ("QuillmereTools-" + std::to_string(random()));
            break;
        }
        case ToolPlace::Nowhere:
            break;
    }
    std::string path = kSystemPath;
    // Empty only for Nowhere, which leaves just the system folders on PATH.
    if (!_folder.empty()) {
        fs::create_directories(_folder);
        _created.push_back(_folder);
        fs::copy_file(fs::path(QUILLMERE_FAKEWG_DIR) / "wireguard.exe", _folder / "wireguard.exe",
                      fs::copy_options::overwrite_existing);
        if (set == ToolSet::Both) {
            fs::copy_file(fs::path(QUILLMERE_FAKEWG_DIR) / "wg.exe", _folder / "wg.exe",
                          fs::copy_options::overwrite_existing);
        }
        if (place == ToolPlace::SearchPath) {
            // For Primary and Secondary the folder stays off PATH, so the tools can be found only
            // by their fixed place.
            path = _folder.string() + ";" + kSystemPath;
        }
        if (place == ToolPlace::CurrentFolderOnly) {
            // Saved before the switch; a non-empty value later tells the destructor to go back.
            _previousCurrentFolder = fs::current_path();
            fs::current_path(_folder);
            // Both added entries lead to the same tools: "." through the current folder, and the
            // full path at the end.
            path = ".;" + kSystemPath + ";" + _folder.string();
        }
    }
    _env.push_back(std::make_unique<ScopedEnv>("PATH", path));
}

FakeToolsInstall::~FakeToolsInstall() {
    // PATH is restored first, then the current folder is left, because Windows does not remove a
    // folder that is some process's current one.
    _env.clear();
    if (!_previousCurrentFolder.empty()) {
        fs::current_path(_previousCurrentFolder);
    }
    std::error_code ignored;
    for (const fs::path& path : _created) {
        fs::remove_all(path, ignored);
    }
}

void FakeToolsInstall::replaceWithFolder(const std::string& toolFile) {
    // The file has to go first, as a folder cannot be created under a name a file still holds.
    fs::remove(_folder / toolFile);
    fs::create_directory(_folder / toolFile);
}

}  // namespace quillmere::tunnel::test_support
