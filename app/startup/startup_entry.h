#pragma once

#include <memory>
#include <string>

// The system's record that starts the client when the user signs in to the desktop: an XDG
// autostart entry on Linux, a value under the user's Run key on Windows. Reads always ask the
// system, so an entry removed by hand reads as absent.
class StartupEntry {
public:
    virtual ~StartupEntry() = default;

    virtual bool isRegistered() const = 0;
    // Adds or removes the entry. False when the system refused; error then says why.
    virtual bool setRegistered(bool registered, std::string& error) = 0;

    // The entry of the user running this program, for this platform.
    static std::unique_ptr<StartupEntry> forCurrentUser();
};
