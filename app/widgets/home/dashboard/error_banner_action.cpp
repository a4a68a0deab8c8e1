/*
 * Chooses the banner's action by the connection state first, and only then by the recorded failure
 * or the health. The failure counts while disconnected or in error, the health only while
 * connected, and the two transitional states give no banner. So a connect failure still recorded
 * while connected in good health gives none.
 */
#include "app/widgets/home/dashboard/error_banner_action.h"

namespace {

// The switch has no default; the return after it gives no banner for a value without a case.
ErrorBannerAction retryOf(VpnProvider::Failure failure) {
    switch (failure) {
        case VpnProvider::Failure::none:
            return ErrorBannerAction::none;
        case VpnProvider::Failure::loadServers:
            return ErrorBannerAction::loadServers;
        case VpnProvider::Failure::connect:
            return ErrorBannerAction::connectAgain;
        case VpnProvider::Failure::disconnect:
            return ErrorBannerAction::tearDownAgain;
    }
    return ErrorBannerAction::none;
}

}  // namespace

ErrorBannerAction errorBannerActionFor(VpnConnectionState state, VpnProvider::Failure failure,
                                       ConnectionHealth health) {
    switch (state) {
        case VpnConnectionState::disconnected:
        case VpnConnectionState::error:
            return retryOf(failure);
        case VpnConnectionState::connected:
            return health == ConnectionHealth::good ? ErrorBannerAction::none
                                                    : ErrorBannerAction::reconnect;
        case VpnConnectionState::connecting:
        case VpnConnectionState::disconnecting:
            return ErrorBannerAction::none;
    }
    return ErrorBannerAction::none;
}
