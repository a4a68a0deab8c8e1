#include "../fake_tools_install.h"

#include <random>
#include <string>

#include "../scoped_env.h"
#include "scratch_folder.h"

namespace quillmere::tunnel::test_support {
namespace fs = std::filesystem;

// The real tools may be installed here: the system folders are left out and PATH names only
// what the test sets up.
FakeToolsInstall::FakeToolsInstall(ToolPlace place, ToolSet set) {
    _env.push_back(std::make_unique<ScopedEnv>("QUILLMERE_WG_SKIP_SYSTEM_DIRS", "1"));
    if (place == ToolPlace::Nowhere) {
        _env.push_back(std::make_unique<ScopedEnv>("QUILLMERE_WG_TOOLS_DIR", std::nullopt));
        _env.push_back(std::make_unique<ScopedEnv>("PATH", "/nonexistent"));
        return;
    }
    _folder = MakeScratchFolder("tools");
    _created.push_back(_folder);
    std::vector<std::string> tools = {"wg-quick", "ip"};
    if (set == ToolSet::Both) {
        tools.push_back("wg");
        tools.push_back("nft");
    }
    for (const std::string& tool : tools) {
        // Copies, not links: the controller names a tool by where it really lives.
        fs::copy_file(fs::path(QUILLMERE_FAKEWG_DIR) / tool, _folder / tool);
    }
    if (place == ToolPlace::CurrentFolderOnly) {
        _previousCurrentFolder = fs::current_path();
        fs::current_path(_folder);
        _env.push_back(std::make_unique<ScopedEnv>("QUILLMERE_WG_TOOLS_DIR", std::nullopt));
        // "." and an empty entry both name the current folder.
        _env.push_back(std::make_unique<ScopedEnv>("PATH", ".::/nonexistent"));
    } else if (place == ToolPlace::SearchPath) {
        _env.push_back(std::make_unique<ScopedEnv>("QUILLMERE_WG_TOOLS_DIR", std::nullopt));
        _env.push_back(std::make_unique<ScopedEnv>("PATH", "/nonexistent:" + _folder.string()));
    } else {
        _env.push_back(std::make_unique<ScopedEnv>("QUILLMERE_WG_TOOLS_DIR", _folder.string()));
        _env.push_back(std::make_unique<ScopedEnv>("PATH", "/nonexistent"));
    }
}

FakeToolsInstall::~FakeToolsInstall() {
    _env.clear();
    if (!_previousCurrentFolder.empty()) {
        fs::current_path(_previousCurrentFolder);
    }
    std::error_code ignored;
    for (const fs::path& path : _created) {
        fs::remove_all(path, ignored);
    }
}

// Under the build tree, which only root can write to, unlike the shared temporary folder: the
// controller takes tools only from such folders.
fs::path MakeScratchFolder(const std::string& prefix) {
    std::random_device random;
    const fs::path folder =
        fs::path(QUILLMERE_TEST_SCRATCH_DIR) / (prefix + "-" + std::to_string(random()));
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return folder;
}

void FakeToolsInstall::replaceWithFolder(const std::string& toolFile) {
    std::filesystem::remove(_folder / toolFile);
    std::filesystem::create_directory(_folder / toolFile);
}

}  // namespace quillmere::tunnel::test_support
