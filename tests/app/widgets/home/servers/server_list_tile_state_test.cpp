/*
 * Checks two parts of a server's list tile: the flag chosen from the country text and the badge
 * that shows the load. Flags come from an ordered table whose first key found inside the text
 * wins, with a globe when none is found. The badge picks its colour from three load bands and
 * writes the load as a percentage. Both use parameterised cases, and a further test walks the
 * whole flag table.
 */
#include "app/widgets/home/servers/server_list_tile_state.h"

#include <string>

#include <gtest/gtest.h>

#include "app/theme/app_theme.h"
#include "app/widgets/home/servers/country_flags.h"
#include "app/widgets/home/servers/load_badge.h"

namespace {

struct FlagCase {
    std::string country;
    std::u32string flag;
};

// The length is passed in code points. Each flag letter lies above U+FFFF, so a flag of two code
// points becomes four UTF-16 units.
QString text(const std::u32string& codePoints) {
    return QString::fromUcs4(codePoints.data(), static_cast<qsizetype>(codePoints.size()));
}

class CountryFlagTest : public testing::TestWithParam<FlagCase> {};

// The search ignores case and looks for the key in the text, not the reverse: "Korea" doesn't
// contain "South Korea" and gets the globe.
TEST_P(CountryFlagTest, FirstKeyInsideTheCountryTextWins) {
    EXPECT_EQ(ServerListTileState::_countryFlag(GetParam().country), text(GetParam().flag));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountryFlagTest,
    testing::Values(FlagCase{"Germany", U"\U0001F1E9\U0001F1EA"},
                    FlagCase{"germany", U"\U0001F1E9\U0001F1EA"},
                    FlagCase{"GERMANY", U"\U0001F1E9\U0001F1EA"},
                    FlagCase{"Federal Republic of Germany", U"\U0001F1E9\U0001F1EA"},
                    FlagCase{"Korea", U"\U0001F310"}, FlagCase{"Deutschland", U"\U0001F310"},
                    FlagCase{"", U"\U0001F310"}, FlagCase{"South Korea", U"\U0001F1F0\U0001F1F7"},
                    FlagCase{"Czech Republic", U"\U0001F1E8\U0001F1FF"},
                    FlagCase{"South Africa", U"\U0001F1FF\U0001F1E6"},
                    // Both "United States" and "United Kingdom" occur; the table's order decides.
                    FlagCase{"United Kingdom of the United States", U"\U0001F1FA\U0001F1F8"}));

// Size and both ends are pinned because the order decides between keys. The loop also shows that
// no key is caught by an earlier one with another flag.
TEST(CountryFlagTableTest, EveryKeyGivesItsOwnFlag) {
    ASSERT_EQ(kCountryFlags.size(), 30u);
    EXPECT_EQ(kCountryFlags.front().key, "United States");
    EXPECT_EQ(kCountryFlags.back().key, "South Africa");
    for (const CountryFlag& entry : kCountryFlags) {
        // U+1F1E6 is the regional indicator for A, and the others follow in alphabetical order.
        // For the letters D and E the offsets are 3 and 4, giving U+1F1E9 and U+1F1EA.
        const std::u32string expected = {char32_t(0x1F1E6 + entry.letters[0] - 'A'),
                                         char32_t(0x1F1E6 + entry.letters[1] - 'A')};
        EXPECT_EQ(ServerListTileState::_countryFlag(std::string(entry.key)), text(expected))
            << entry.key;
    }
}

struct BandCase {
    std::int64_t load;
    // A pointer to member, so a row names a palette entry and the test reads its colour from the
    // theme when it runs.
    const QColor AppColorsExtension::*color;
};

class LoadBadgeTest : public testing::TestWithParam<BandCase> {};

TEST_P(LoadBadgeTest, BandColourAndText) {
    const AppColorsExtension& colors = AppTheme::darkTheme().colors();
    const LoadBadge badge(GetParam().load, colors);
    EXPECT_EQ(badge.color(), colors.*GetParam().color);
    EXPECT_EQ(badge.text(), QString::number(GetParam().load) + "%");
}

// The rows sit on the band edges: up to 39 is success, 40 to 74 is warning, and 75 upwards is
// danger.
INSTANTIATE_TEST_SUITE_P(Bands, LoadBadgeTest,
                         testing::Values(BandCase{0, &AppColorsExtension::success},
                                         BandCase{39, &AppColorsExtension::success},
                                         BandCase{40, &AppColorsExtension::warning},
                                         BandCase{74, &AppColorsExtension::warning},
                                         BandCase{75, &AppColorsExtension::danger},
                                         BandCase{100, &AppColorsExtension::danger}));

}  // namespace
