/*
 * Pins what the connection orb shows and does in each connection state, without drawing anything.
 * A helper turns a state into the connected and busy flags and asks for the look under the dark
 * theme, and a table compares the result field by field. Scale and rotation depend only on flags
 * and a phase, so their tests call them directly with chosen phases.
 */
#include "app/widgets/home/orb/orb_look.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "app/theme/app_colors_extension.h"
#include "app/theme/app_theme.h"
#include "quillmere/brand/brand_palette.h"

namespace {

using State = VpnConnectionState;
using Press = OrbLook::Press;
using Cursor = OrbLook::Cursor;

// Derives both flags from the state, so no row can pass a contradictory pair. Disconnected and
// error leave both false, and only the state itself tells them apart.
OrbLook lookOf(State state) {
    const AppTheme& theme = AppTheme::darkTheme();
    const bool connected = state == State::connected;
    const bool busy = state == State::connecting || state == State::disconnecting;
    return OrbLook::of(state, connected, busy, theme.colorScheme(), theme.colors());
}

TEST(OrbLookTest, EachStateHasItsColoursContentCursorAndPress) {
    const QColor primary = QColor::fromRgba(BrandPalette::kPrimary);
    const QColor secondary = QColor::fromRgba(BrandPalette::kSecondary);
    const QColor danger = AppColorsExtension::dark().danger;
    // The error row differs from the disconnected one only in its danger glow, so a tap there
    // connects again. The two busy rows have no hint and ignore a press.
    const struct {
        State state;
        QColor ring, glow;
        qreal glowOpacity;
        bool filled;
        const char* label;
        const char* hint;
        Cursor cursor;
        Press press;
        bool moves;
    } cases[] = {
        {State::disconnected, primary, primary, 0.12, false, "CONNECT", "Tap to connect",
         Cursor::hand, Press::connect, false},
        {State::connecting, primary, primary, 0.12, false, "CONNECTING", "", Cursor::wait,
         Press::nothing, true},
        {State::connected, secondary, secondary, 0.25, true, "CONNECTED", "Tap to disconnect",
         Cursor::hand, Press::disconnect, true},
        {State::disconnecting, primary, primary, 0.12, false, "DISCONNECTING", "", Cursor::wait,
         Press::nothing, true},
        {State::error, primary, danger, 0.12, false, "CONNECT", "Tap to connect", Cursor::hand,
         Press::connect, false},
    };
    for (const auto& c : cases) {
        // Adds the state to each failure message, since the expectations below don't mention it.
        SCOPED_TRACE(toString(c.state));
        const OrbLook look = lookOf(c.state);
        EXPECT_EQ(look.ringColor, c.ring);
        EXPECT_EQ(look.glowColor, c.glow);
        EXPECT_DOUBLE_EQ(look.glowOpacity, c.glowOpacity);
        EXPECT_EQ(look.filledShield, c.filled);
        EXPECT_EQ(look.label, c.label);
        EXPECT_EQ(look.hint, c.hint);
        EXPECT_EQ(look.cursor, c.cursor);
        EXPECT_EQ(look.press, c.press);
        EXPECT_EQ(look.moves, c.moves);
    }
}

TEST(OrbLookTest, ScaleFollowsTheFirstRowThatHolds) {
    // The busy rows fit 0.88 + 0.12 * sin(2 * pi * phase): phase 0.25 gives 1.0 and 0.75 gives
    // 0.76. The connected rows fit 0.96 + 0.04 * sin(2 * pi * phase), so 0.75 gives 0.92. With
    // both flags set busy wins (0.76), and with neither the scale stays 1.
    const struct {
        bool busy, connected;
        qreal phase, scale;
    } cases[] = {
        {true, false, 0.0, 0.88},  {true, false, 0.25, 1.0},  {true, false, 0.5, 0.88},
        {true, false, 0.75, 0.76}, {false, true, 0.0, 0.96},  {false, true, 0.25, 1.0},
        {false, true, 0.75, 0.92}, {true, true, 0.75, 0.76},  {false, false, 0.0, 1.0},
        {false, false, 0.25, 1.0}, {false, false, 0.75, 1.0}, {false, false, 0.99, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(OrbLook::scale(c.busy, c.connected, c.phase), c.scale, 1e-12)
            << c.busy << c.connected << " at " << c.phase;
    }
}

// The angle is in radians, 2 * pi * phase, so 0.25 gives pi / 2. When not busy there is no value
// at all, which differs from the angle 0 of a busy orb at phase 0.
TEST(OrbLookTest, RotationTurnsOncePerPhaseOnlyWhileBusy) {
    EXPECT_FALSE(OrbLook::rotation(false, 0.3).has_value());
    EXPECT_DOUBLE_EQ(*OrbLook::rotation(true, 0), 0);
    EXPECT_DOUBLE_EQ(*OrbLook::rotation(true, 0.25), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(*OrbLook::rotation(true, 0.5), std::numbers::pi);
}

}  // namespace
