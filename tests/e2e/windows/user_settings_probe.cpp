// The user's settings as the app module keeps them, in the file and Run value it uses for the
// user who runs this: "show" prints them, "set NAME=on|off ..." changes switches (each saved at
// once, as the settings view does). Exit code 1 on a bad argument or a failed save.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <QCoreApplication>

#include "app/providers/settings_store.h"
#include "app/startup/startup_entry.h"

namespace {

using Switch = SettingsStore::Switch;

constexpr std::pair<const char*, Switch> kSwitches[] = {
    {"autoConnect", Switch::autoConnect},
    {"killSwitch", Switch::killSwitch},
    {"allowLocalNetwork", Switch::allowLocalNetwork},
    {"launchAtStartup", Switch::launchAtStartup},
    {"minimizeToTray", Switch::minimizeToTray},
    {"notifications", Switch::notifications},
};

bool apply(SettingsStore& store, const std::string& argument) {
    const auto equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
    for (const auto& [switchName, which] : kSwitches) {
        if (name == switchName && (value == "on" || value == "off")) {
            store.setValue(which, value == "on");
            return true;
        }
    }
    std::fprintf(stderr, "not a switch setting: %s\n", argument.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    SettingsStore store(SettingsStore::defaultFilePath(), StartupEntry::forCurrentUser());
    if (argc >= 2 && std::strcmp(argv[1], "set") == 0) {
        for (int i = 2; i < argc; ++i) {
            if (!apply(store, argv[i])) {
                return 1;
            }
        }
    } else if (argc != 2 || std::strcmp(argv[1], "show") != 0) {
        std::fprintf(stderr, "usage: user_settings_probe show | set NAME=on|off ...\n");
        return 1;
    }
    if (store.saveError()) {
        std::fprintf(stderr, "save failed: %s\n", store.saveError()->c_str());
        return 1;
    }
    std::printf("file=%s\n", store.filePath().toUtf8().constData());
    for (const auto& [name, which] : kSwitches) {
        std::printf("%s=%s\n", name, store.value(which) ? "on" : "off");
    }
    return 0;
}
