/*
 * Maps the connection state, the connected and busy flags and the theme's colours to a value that
 * says how the orb looks and what a press on it does. The look is built once per change of input,
 * while the scale and the arc's rotation are asked for separately with a phase, since they change
 * as the orb moves. No state is kept between calls.
 */
#include "app/widgets/home/orb/orb_look.h"

#include <cmath>
#include <numbers>

namespace {

constexpr qreal kConnectedGlowOpacity = 0.25;
constexpr qreal kGlowOpacity = 0.12;

struct CentreContent {
    bool filledShield;
    const char* label;
    const char* hint;
};

CentreContent centreContent(VpnConnectionState state) {
    switch (state) {
        case VpnConnectionState::connected:
            return {true, "CONNECTED", "Tap to disconnect"};
        case VpnConnectionState::connecting:
            return {false, "CONNECTING", ""};
        case VpnConnectionState::disconnecting:
            return {false, "DISCONNECTING", ""};
        case VpnConnectionState::disconnected:
        case VpnConnectionState::error:
            return {false, "CONNECT", "Tap to connect"};
    }
    // Reached only by a value outside the enum; it then reads like the disconnected state.
    return {false, "CONNECT", "Tap to connect"};
}

}  // namespace

qreal OrbLook::glowOpacityFor(bool isConnected) {
    return isConnected ? kConnectedGlowOpacity : kGlowOpacity;
}

OrbLook OrbLook::of(VpnConnectionState state, bool isConnected, bool isBusy,
                    const ColorScheme& scheme, const AppColorsExtension& colors) {
    OrbLook look;
    look.ringColor = isConnected ? scheme.secondary : scheme.primary;
    // Connected is tested before the error state, so a set flag wins over an error when both are
    // given.
    if (isConnected) {
        look.glowColor = scheme.secondary;
    } else if (state == VpnConnectionState::error) {
        look.glowColor = colors.danger;
    } else {
        look.glowColor = scheme.primary;
    }
    look.glowOpacity = glowOpacityFor(isConnected);
    // Text and shield follow the state, whereas ring, cursor and press follow the flags, so
    // callers must pass flags that agree with the state.
    const CentreContent content = centreContent(state);
    look.filledShield = content.filledShield;
    look.label = QString::fromLatin1(content.label);
    look.hint = QString::fromLatin1(content.hint);
    // Busy comes first: a press does nothing then, even if the connected flag is also set.
    if (isBusy) {
        look.cursor = Cursor::wait;
        look.press = Press::nothing;
    } else if (isConnected) {
        look.cursor = Cursor::hand;
        look.press = Press::disconnect;
    } else {
        look.cursor = Cursor::hand;
        look.press = Press::connect;
    }
    // Must stay in step with scale() and rotation(): it is false just where the scale stays 1 and
    // there is no rotation.
    look.moves = isBusy || isConnected;
    return look;
}

qreal OrbLook::scale(bool isBusy, bool isConnected, qreal phase) {
    // One full sine per phase cycle. Busy swings from 0.76 (phase 0.75) to 1.00 (phase 0.25),
    // connected from 0.92 to 1.00, so the orb never grows past its full size.
    const qreal wave = std::sin(2 * std::numbers::pi * phase);
    if (isBusy) {
        return 0.88 + 0.12 * wave;
    }
    if (isConnected) {
        return 0.96 + 0.04 * wave;
    }
    return 1.0;
}

std::optional<qreal> OrbLook::rotation(bool isBusy, qreal phase) {
    if (!isBusy) {
        return std::nullopt;
    }
    return 2 * std::numbers::pi * phase;
}
