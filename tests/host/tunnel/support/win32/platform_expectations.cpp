#include "../platform_expectations.h"

namespace quillmere::tunnel::test_support {

std::string UninstallCall() {
    return "uninstall Quillmere";
}

std::string UninstallAction() {
    return "uninstall";
}

}  // namespace quillmere::tunnel::test_support
