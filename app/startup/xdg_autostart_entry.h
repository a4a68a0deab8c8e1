#pragma once

#include <string>

#include "app/startup/startup_entry.h"

// A desktop entry in the user's XDG autostart folder that runs the installed launcher.
class XdgAutostartEntry : public StartupEntry {
public:
    static constexpr const char* kFileName = "quillmere.desktop";

    XdgAutostartEntry(std::string entryPath, std::string launcher);

    // $XDG_CONFIG_HOME/autostart/quillmere.desktop, with ~/.config when that is not set; empty
    // when neither names an absolute folder.
    static std::string defaultPath(const char* configHome, const char* home);
    // The entry's text for a launcher.
    static std::string entryText(const std::string& launcher);

    bool isRegistered() const override;
    bool setRegistered(bool registered, std::string& error) override;

    const std::string& path() const { return _path; }

private:
    bool write(std::string& error) const;
    bool remove(std::string& error) const;

    std::string _path;
    std::string _launcher;
};
