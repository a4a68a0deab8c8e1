#include "../platform_expectations.h"

namespace quillmere::tunnel::testing {

std::string UninstallCall() {
    return "uninstall Quillmere";
}

std::string UninstallAction() {
    return "uninstall";
}

}  // namespace quillmere::tunnel::testing
