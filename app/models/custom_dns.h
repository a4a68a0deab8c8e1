#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The user's own DNS servers: up to four IPv4 or IPv6 addresses, separated by commas or blanks.
// Only an address a lookup can reach through the tunnel counts: not this machine, not a link
// (nor an interface by scope id), not "any" or a multicast group.
class CustomDns {
public:
    static constexpr std::size_t kMaxServers = 4;

    struct Parsed {
        // In canonical form (dotted IPv4; lower-case, shortest IPv6), in the order given.
        std::vector<std::string> servers;
        std::optional<std::string> error;  // why the text is refused; then servers is empty
    };

    // An empty text is refused too: "custom" with no server would mean none at all.
    static Parsed parse(std::string_view text);

    // Nothing but commas and blanks.
    static bool isBlank(std::string_view text);

    // The list as the tunnel's DNS parameter and as the settings field shows it.
    static std::string joined(const std::vector<std::string>& servers);
};
