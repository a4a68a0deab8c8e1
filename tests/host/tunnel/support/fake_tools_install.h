#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillmere::tunnel::test_support {

class ScopedEnv;

// Where the stand-in tools are put for one test, and which of them.
enum class ToolPlace {
    Primary,            // the first place the controller looks
    Secondary,          // only the second fixed place (Windows: the 32-bit program folder)
    SearchPath,         // only a folder on the search path
    CurrentFolderOnly,  // only the current folder, named on the search path relatively
    Nowhere,            // not installed at all
};

enum class ToolSet {
    Both,           // the tunnel tool and the show tool (Linux: and the firewall tool)
    WireGuardOnly,  // without the show tool (Linux: and the firewall tool)
};

class FakeToolsInstall {
public:
    explicit FakeToolsInstall(ToolPlace place, ToolSet set = ToolSet::Both);
    ~FakeToolsInstall();
    FakeToolsInstall(const FakeToolsInstall&) = delete;
    FakeToolsInstall& operator=(const FakeToolsInstall&) = delete;

    // The folder the tools were put in (empty for Nowhere).
    const std::filesystem::path& folder() const { return _folder; }
    // Puts a folder where the tool was: found, but it cannot be started.
    void replaceWithFolder(const std::string& toolFile);

private:
    std::filesystem::path _folder;
    std::filesystem::path _previousCurrentFolder;
    std::vector<std::filesystem::path> _created;
    std::vector<std::unique_ptr<ScopedEnv>> _env;
};

}  // namespace quillmere::tunnel::test_support
