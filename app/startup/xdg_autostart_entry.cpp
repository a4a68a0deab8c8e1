/*
 * Keeps the sign-in entry as one desktop file whose presence and content are the whole state, so
 * each query reads the disk again. Registering writes a complete new file and renames it into
 * place; unregistering deletes it. The path is worked out once from the environment when the
 * object is made, and an empty path means no folder was found: queries then answer false and
 * changes are refused with a message.
 */
#include "app/startup/xdg_autostart_entry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// Hidden=true is how a desktop switches an entry off without deleting it.
constexpr const char* kHiddenLine = "Hidden=true";

// A file that cannot be opened gives an empty string, not an error.
std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Desktop entries quote an Exec argument with spaces in double quotes, where a backslash
// escapes '"', '`', '$' and itself; the value as a whole is a string whose own escapes then
// double every backslash (so a backslash of the path is written as four).
std::string execArgument(const std::string& launcher) {
    // A launcher with none of these characters is written bare; the first match switches to the
    // quoted form.
    if (launcher.find_first_of(" \t\"\\$`") == std::string::npos) {
        return launcher;
    }
    std::string quoted = "\"";
    for (const char c : launcher) {
        if (c == '\\') {
            quoted += "\\\\\\\\";
            continue;
        }
        if (c == '"' || c == '`' || c == '$') {
            // Written as two backslashes: reading the string value leaves one, which then escapes
            // the character inside the quotes. A launcher "/opt/a$b" is thus stored as
            // "/opt/a\\$b" in quotes.
            quoted += "\\\\";
        }
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

XdgAutostartEntry::XdgAutostartEntry(std::string entryPath, std::string launcher)
    : _path(std::move(entryPath)), _launcher(std::move(launcher)) {}

std::string XdgAutostartEntry::defaultPath(const char* configHome, const char* home) {
    std::string folder;
    // A relative value is ignored like an unset one: "conf" with home "/home/u" gives a path under
    // "/home/u/.config/autostart".
    if (configHome != nullptr && configHome[0] == '/') {
        folder = configHome;
    } else if (home != nullptr && home[0] == '/') {
        folder = std::string(home) + "/.config";
    } else {
        return {};
    }
    return folder + "/autostart/" + kFileName;
}

// Contains no Hidden line, so registering again over an entry the desktop switched off turns it
// back on.
std::string XdgAutostartEntry::entryText(const std::string& launcher) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillmere\n"
           "Comment=Quillmere VPN client\n"
           "Exec=" +
           execArgument(launcher) +
           "\n"
           "Icon=quillmere\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool XdgAutostartEntry::isRegistered() const {
    std::error_code failure;
    // The error_code overload makes a missing or unreachable file read as absent instead of
    // throwing.
    if (_path.empty() || !std::filesystem::is_regular_file(_path, failure)) {
        return false;
    }
    return readAll(_path).find(kHiddenLine) == std::string::npos;
}

bool XdgAutostartEntry::setRegistered(bool registered, std::string& error) {
    if (_path.empty()) {
        error = "the user's configuration folder is unknown (HOME is not set)";
        return false;
    }
    return registered ? write(error) : remove(error);
}

bool XdgAutostartEntry::write(std::string& error) const {
    const std::filesystem::path path(_path);
    std::error_code failure;
    // Folders that already exist are no failure here; a fresh account may have no autostart folder
    // yet.
    std::filesystem::create_directories(path.parent_path(), failure);
    if (failure) {
        error = "cannot make " + path.parent_path().string() + ": " + failure.message();
        return false;
    }
    // Written beside and renamed, so a desktop never reads half an entry.
    const std::string partial = _path + ".part";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << entryText(_launcher);
        // Flushed before the check, so a full disk shows up here and not in the destructor, where
        // it would go unnoticed. The inner scope then closes the file before the rename.
        file.flush();
        if (!file) {
            error = "cannot write " + partial + ": " + std::strerror(errno);
            std::filesystem::remove(partial, failure);
            return false;
        }
    }
    // Both names share a folder, so this replaces any earlier entry in a single step.
    std::filesystem::rename(partial, path, failure);
    if (failure) {
        // The message is built before the clean-up, which reuses and overwrites the same error
        // code.
        error = "cannot write " + _path + ": " + failure.message();
        std::filesystem::remove(partial, failure);
        return false;
    }
    return true;
}

bool XdgAutostartEntry::remove(std::string& error) const {
    std::error_code failure;
    // Deleting a file that does not exist sets no error, so unregistering twice succeeds both
    // times.
    std::filesystem::remove(_path, failure);
    if (failure) {
        error = "cannot remove " + _path + ": " + failure.message();
        return false;
    }
    return true;
}

// Either variable may be unset; defaultPath accepts null for both. The launcher path is fixed at
// build time.
std::unique_ptr<StartupEntry> StartupEntry::forCurrentUser() {
    return std::make_unique<XdgAutostartEntry>(
        XdgAutostartEntry::defaultPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
        QUILLMERE_LAUNCHER_PATH);
}
