#include "../platform_expectations.h"

#include "../config_file_helpers.h"

namespace quillmere::tunnel::test_support {

// wg-quick takes the tunnel down from its file; without one the interface is deleted.
std::string UninstallCall() {
    return ConfigExists() ? "uninstall " + ConfigPath().string() : "delete Quillmere";
}

std::string UninstallAction() {
    return ConfigExists() ? "uninstall" : "delete";
}

// The rules go to nft through a file beside the configuration file.
std::vector<std::string> KillSwitchLiftCalls() {
    return {"nft " + (ConfigPath().parent_path() / "Quillmere.nft").string()};
}

}  // namespace quillmere::tunnel::test_support
