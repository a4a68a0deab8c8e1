/*
 * Turns the session's parameters into a WireGuard configuration file and later deletes it. The
 * values are trimmed, given fallbacks, extended by an IPv6 range where the system routes IPv6, and
 * only then checked, so the check sees the same text that gets written. A refused value or a
 * failed write yields an empty path, which callers have to treat as failure. Deletion works from
 * the path kept in the tunnel state, not from one computed here.
 */
#include "quillmere/tunnel/tunnel_config.h"

#include <optional>
#include <string>

#include "quillmere/contract/tunnel_channel_contract.h"
#include "quillmere/contract/tunnel_rules.h"
#include "quillmere/tunnel/allowed_ips_split.h"
#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/config_file.h"
#include "quillmere/tunnel/os/kill_switch.h"
#include "quillmere/tunnel/tunnel_constants.h"

namespace quillmere::tunnel {
namespace {

using contract::TunnelParameters;

// Larger files are not what we wrote; the read-back check skips them.
constexpr std::uint64_t kReadBackLimit = 8192;

bool HoldsLineBreak(std::string_view value) {
    return value.find_first_of("\r\n") != std::string_view::npos;
}

// NUL, \v, \f and the other control characters have no place in a key, an address or a host
// name, and tools read some of them as line ends or word breaks.
bool HoldsControlCharacter(std::string_view value) {
    for (const char c : value) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
        // cast keeps UTF-8 text from being taken for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

// A WireGuard key as wg writes it: 32 bytes in base64, 44 characters ending in '='.
bool IsKeyShaped(std::string_view value) {
    constexpr std::string_view kBase64 =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The length is tested first, as back() on an empty view is undefined. The first 43 characters
    // may not hold '=', so only a single padding sign passes.
    return value.size() == 44 && value.back() == '=' &&
           value.substr(0, 43).find_first_not_of(kBase64) == std::string_view::npos;
}

bool IsPortNumber(std::string_view text) {
    // At most five digits reach stoi, so it can neither throw nor overflow: "65536" gets that far
    // and fails the range, while "00080" passes as 80.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    const int port = std::stoi(std::string(text));
    return port >= 1 && port <= 65535;
}

// "host:port", the host a name or an IPv4 address, or "[IPv6]:port".
bool IsHostAndPort(std::string_view value) {
    // The last colon parts host and port: "[2001:db8::1]:51820" gives "[2001:db8::1]" and "51820".
    // The same address without brackets is refused, since a host name may hold no colon.
    const auto colon = value.rfind(':');
    if (colon == std::string_view::npos || !IsPortNumber(value.substr(colon + 1))) {
        return false;
    }
    const std::string_view host = value.substr(0, colon);
    // More than two characters, so that "[]" is not taken for an address. Only the characters are
    // checked, not whether they form a valid IPv6 address.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string_view address = host.substr(1, host.size() - 2);
        return address.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
    }
    constexpr std::string_view kNameCharacters =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-";
    return !host.empty() && host.size() <= 253 && host.front() != '-' && host.front() != '.' &&
           host.find_first_not_of(kNameCharacters) == std::string_view::npos;
}

// wg-quick expands these values unquoted in a shell with extended patterns turned on, so only
// what addresses (IPv4, IPv6), prefixes, host names and their separators need may pass: any
// other character could be a pattern or an expansion.
bool HoldsOnlyAddressCharacters(std::string_view value) {
    constexpr std::string_view kAllowed =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.:/-, ";
    return value.find_first_not_of(kAllowed) == std::string_view::npos;
}

// Both views point at string literals in FindRefusedValue, so they stay valid after it returns.
// The refused value itself is not carried, which keeps a private key out of the error log.
struct RefusedValue {
    std::string_view name;
    std::string_view reason;
};

void NormaliseValues(TunnelParameters& values) {
    if (values.address.empty()) {
        values.address = contract::AddressOrFallback(values.address);
        NativeLog(std::string("WARNING: No tunnel address \xE2\x80\x94 using fallback: ") +
                  values.address);
    }
    values.address = contract::WithPrefixLength(values.address);
    if (values.dns.empty()) {
        values.dns = contract::DnsOrDefault(values.dns);
        NativeLog("WARNING: No DNS, using Cloudflare defaults");
    }
    if (values.allowedIps.empty()) {
        values.allowedIps = contract::kHostDefaultAllowedIps;
    }
}

// Names the first value that would break the file's line structure or that wg-quick would
// expand, if any. The client's public key is only logged, never written, so it is not checked.
std::optional<RefusedValue> FindRefusedValue(const TunnelParameters& values) {
    // The check makes three passes and returns the first offence: line structure for all written
    // values, then the shape of keys and endpoint, then the characters of the address lists. A
    // line break would let one value add a setting line of its own.
    const std::pair<std::string_view, const std::string*> written[] = {
        {"privateKey", &values.privateKey},
        {"address", &values.address},
        {"dns", &values.dns},
        {"serverPublicKey", &values.serverPublicKey},
        {"endpoint", &values.endpoint},
        {"allowedIps", &values.allowedIps},
    };
    for (const auto& [name, value] : written) {
        // A line break is also a control character; testing it first gives the more exact reason.
        if (HoldsLineBreak(*value)) {
            return RefusedValue{name, "contains a line break"};
        }
        if (HoldsControlCharacter(*value)) {
            return RefusedValue{name, "contains a control character"};
        }
    }
    const std::pair<std::string_view, const std::string*> keys[] = {
        {"privateKey", &values.privateKey},
        {"serverPublicKey", &values.serverPublicKey},
    };
    for (const auto& [name, value] : keys) {
        // An empty key passes: only the shape of a given key is judged here.
        if (!value->empty() && !IsKeyShaped(*value)) {
            return RefusedValue{name, "is not a WireGuard key (44 base64 characters)"};
        }
    }
    // A peer without an endpoint is valid: it waits to be reached.
    if (!values.endpoint.empty() && !IsHostAndPort(values.endpoint)) {
        return RefusedValue{"endpoint", "is not host:port"};
    }
    const std::pair<std::string_view, const std::string*> expanded[] = {
        {"address", &values.address},
        {"dns", &values.dns},
        {"allowedIps", &values.allowedIps},
    };
    for (const auto& [name, value] : expanded) {
        if (!HoldsOnlyAddressCharacters(*value)) {
            return RefusedValue{name, "contains a character an address list does not use"};
        }
    }
    return std::nullopt;
}

// The session may name only IPv4 ranges; IPv6 then goes into the tunnel all the same (where
// the server drops it), as beside the tunnel it would leave unprotected.
void KeepIpv6InTunnel(TunnelParameters& values) {
    if (!os::SystemRoutesIpv6()) {
        return;
    }
    // No value comes back when an entry already is IPv6, even a narrow one such as "fd00::/8"; the
    // list then stays unchanged.
    if (auto added = WithIpv6DefaultRoute(values.allowedIps)) {
        values.allowedIps = std::move(*added);
        NativeLog("AllowedIPs: no IPv6 range given, adding ::/0 so IPv6 stays inside the tunnel: " +
                  EscapeForLog(values.allowedIps));
    }
}

std::string BuildConfigText(const TunnelParameters& values) {
    std::string text;
    text += "[Interface]\r\n";
    text += "PrivateKey = " + values.privateKey + "\r\n";
    text += "Address = " + values.address + "\r\n";
    text += "DNS = " + values.dns + "\r\n";
    // Has to stay above [Peer], as a line belongs to the section heading before it.
    text += os::InterfaceLinesOfOurOwn();
    text += "\r\n";
    text += "[Peer]\r\n";
    text += "PublicKey = " + values.serverPublicKey + "\r\n";
    text += "Endpoint = " + values.endpoint + "\r\n";
    text += "AllowedIPs = " + values.allowedIps + "\r\n";
    text += "PersistentKeepalive = " + std::string(kPersistentKeepaliveSeconds) + "\r\n";
    return text;
}

// The private key is not among the logged values and must stay out. The texts go through
// EscapeForLog, since they stem from the caller's parameters.
void LogSummary(const TunnelParameters& values, std::size_t textSize) {
    NativeLog("======== WireGuard Config ========");
    NativeLog("  Address         = " + EscapeForLog(values.address));
    NativeLog("  DNS             = " + EscapeForLog(values.dns));
    NativeLog("  [Peer] PublicKey (server) = " + EscapeForLog(values.serverPublicKey));
    NativeLog("  Client PublicKey (info)   = " + EscapeForLog(values.publicKey));
    NativeLog("  Endpoint        = " + EscapeForLog(values.endpoint));
    NativeLog("  AllowedIPs      = " + EscapeForLog(values.allowedIps));
    NativeLog("  Config size: " + std::to_string(textSize) + " bytes");
    NativeLog("==================================");
}

bool CreateAndWrite(const NativeString& path, const std::string& text) {
    os::ConfigFile file;
    std::uint32_t error = 0;
    if (!file.create(path, error)) {
        NativeLog("ERROR: CreateFileW failed for config (error: " + std::to_string(error) + ")");
        return false;
    }
    std::uint64_t written = 0;
    if (!file.writeAll(text, error, written)) {
        NativeLog("ERROR: WriteFile failed (error: " + std::to_string(error) + ")");
        // Closed before it is deleted, since Windows can refuse to delete a file that is still
        // open. deleteError is not looked at: the write has already failed, and that is what the
        // caller learns.
        file.close();
        std::uint32_t deleteError = 0;
        os::DeleteFileAt(path, deleteError);
        return false;
    }
    file.flush();
    file.close();
    NativeLog("Config written: " + Utf8ForLog(path) + " (" + std::to_string(written) + " bytes)");
    return true;
}

std::string_view YesNo(bool found) {
    return found ? "YES" : "NO";
}

// Looks for three marker texts and logs the finding. The result reaches no caller, so even the
// CRITICAL case does not stop the tunnel; when nothing can be read back it returns silently.
void VerifyWrittenFile(const NativeString& path) {
    auto content = os::ReadSmallFile(path, kReadBackLimit);
    if (!content) {
        return;
    }
    const bool peer = content->find("[Peer]") != std::string::npos;
    const bool publicKey = content->find("PublicKey") != std::string::npos;
    const bool endpoint = content->find("Endpoint") != std::string::npos;
    NativeLog(std::string("Config verify: [Peer]=").append(YesNo(peer)) +
              std::string(" PublicKey=").append(YesNo(publicKey)) +
              std::string(" Endpoint=").append(YesNo(endpoint)));
    if (!peer || !publicKey || !endpoint) {
        NativeLog("CRITICAL: Config file missing required sections!");
    }
}

}  // namespace

NativeString GetConfigDirectory() {
    return os::ConfigFolder();
}

std::string TrimWhitespace(std::string_view value) {
    return contract::Trim(value, contract::Blanks::lineBlanks);
}

// The order of the steps matters: fallbacks come before the IPv6 range, so that it is added to the
// list really used, and the check comes last, so it also covers what the earlier steps put in. The
// caller's parameters stay unchanged.
NativeString WriteTunnelConfig(const TunnelParameters& parameters, bool killSwitch) {
    // The values are positional, so their order has to match the members of TunnelParameters; all
    // are strings, and a swap would compile unnoticed.
    TunnelParameters values{
        TrimWhitespace(parameters.privateKey),      TrimWhitespace(parameters.publicKey),
        TrimWhitespace(parameters.serverPublicKey), TrimWhitespace(parameters.endpoint),
        TrimWhitespace(parameters.allowedIps),      TrimWhitespace(parameters.dns),
        TrimWhitespace(parameters.address)};
    NormaliseValues(values);
    KeepIpv6InTunnel(values);
    values.allowedIps = os::AllowedIpsAsWritten(values.allowedIps, killSwitch);
    if (auto refused = FindRefusedValue(values)) {
        NativeLog("ERROR: Config value " + std::string(refused->name) + " " +
                  std::string(refused->reason) + "; config not written");
        return {};
    }
    const NativeString path = os::ConfigFilePathIn(GetConfigDirectory());
    const std::string text = BuildConfigText(values);
    LogSummary(values, text.size());
    if (!CreateAndWrite(path, text)) {
        return {};
    }
    VerifyWrittenFile(path);
    return path;
}

// Forgets the path even when the deletion fails, so a second call does nothing and a file already
// gone is only a note in the log.
void DeleteTunnelConfig(TunnelState& state) {
    if (state.configFilePath.empty()) {
        return;
    }
    std::uint32_t error = 0;
    if (os::DeleteFileAt(state.configFilePath, error)) {
        NativeLog("Config file deleted: " + Utf8ForLog(state.configFilePath));
    } else {
        NativeLog("Note: Could not delete config (may have been removed by WireGuard): " +
                  Utf8ForLog(state.configFilePath));
    }
    state.configFilePath.clear();
}

}  // namespace quillmere::tunnel
