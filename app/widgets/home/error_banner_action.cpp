/*
 * Derives the banner's action from the state and the error text alone. No text means no banner;
 * otherwise the error state asks for another connect, and while disconnected the start of the text
 * decides between another teardown and loading the servers.
 */
#include "app/widgets/home/error_banner_action.h"

#include "app/providers/vpn_provider.h"

namespace {

// The start of every text a failed teardown leaves in the provider.
bool isTeardownFailure(const std::string& message) {
    // Building a failure text around a marker and cutting it there leaves the fixed wording before
    // the detail. If that wording were "Failed: ", a message starting with "Failed: " would match
    // whatever follows. The marker must not occur in the wording itself, or the prefix would be
    // cut too short.
    static constexpr char kMarker = '\x01';
    const std::string probe = VpnProvider::disconnectFailureText(std::string(1, kMarker));
    const std::string prefix = probe.substr(0, probe.find(kMarker));
    return message.starts_with(prefix);
}

}  // namespace

ErrorBannerAction errorBannerActionFor(VpnConnectionState state,
                                       const std::optional<std::string>& errorMessage) {
    if (!errorMessage) {
        return ErrorBannerAction::none;
    }
    switch (state) {
        case VpnConnectionState::error:
            return ErrorBannerAction::connectAgain;
        case VpnConnectionState::disconnected:
            return isTeardownFailure(*errorMessage) ? ErrorBannerAction::tearDownAgain
                                                    : ErrorBannerAction::loadServers;
        case VpnConnectionState::connecting:
        case VpnConnectionState::connected:
        case VpnConnectionState::disconnecting:
            return ErrorBannerAction::none;
    }
    return ErrorBannerAction::none;
}
