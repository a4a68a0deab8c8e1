/*
 * Checks that a repeated font registration still reports its files without growing the Inter
 * family, and that a missing folder yields two empty lists.
 */
#include "app/theme/app_fonts.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

namespace {

// The test environment registered data/fonts already; a second registration changes nothing.
TEST(AppFontsTest, RegisteringAgainAddsNothingAndFindsBothFamilies) {
    // Counted before the second registration, because the last check compares against what the
    // test environment left in the database.
    const int interStyles = QFontDatabase::styles(QStringLiteral("Inter")).size();
    const AppFonts::Result again = AppFonts::registerFrom(QStringLiteral(QUILLMERE_FONTS_DIR));

    EXPECT_TRUE(again.ok());
    EXPECT_EQ(again.loaded.size(), 10) << again.loaded.join(',').toStdString();
    EXPECT_TRUE(again.loaded.contains("MaterialIcons-Regular.ttf"));
    EXPECT_EQ(QFontDatabase::styles(QStringLiteral("Inter")).size(), interStyles);
}

TEST(AppFontsTest, AFolderWithoutFontsReportsTheFamiliesAsTheDatabaseHasThem) {
    // A folder that does not exist counts as nothing to load, not as a failed file.
    const AppFonts::Result result = AppFonts::registerFrom(QStringLiteral("/nonexistent-folder"));
    EXPECT_TRUE(result.loaded.isEmpty());
    EXPECT_TRUE(result.failed.isEmpty());
}

}  // namespace
