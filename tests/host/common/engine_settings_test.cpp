/*
 * Checks how the host's settings are derived from a data folder and handed to the engine as a C
 * struct. The values are read twice, through the accessors and through the struct's pointers,
 * because the struct must refer to strings that the settings object itself owns. The last test
 * makes that ownership visible by destroying the object the copies came from.
 */
#include "common/engine_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillmere::host {
namespace {

struct FolderCase {
    const char* name;
    char separator;
    const char* assets;
    const char* icu;
    const char* library;
};

class EngineSettingsFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(EngineSettingsFolderTest, NamesTheDataBesideTheExecutableWithRelativePaths) {
    const FolderCase& expected = GetParam();
    // The separator is an argument rather than a platform constant, so both path styles are tested
    // on whichever system runs this. With "data" and a backslash the assets path is data\assets.
    const EngineSettings settings =
        EngineSettings::fromDataFolder("data", expected.separator, {"a", "", "b"});
    EXPECT_EQ(settings.assetsPath(), expected.assets);
    EXPECT_EQ(settings.icuDataPath(), expected.icu);
    EXPECT_EQ(settings.appLibraryPath(), expected.library);
    EXPECT_EQ(settings.entryPoint(), "");

    const QuillmereProjectSettings& project = settings.projectSettings();
    // The struct holds C strings, so these compare contents; EXPECT_EQ would compare addresses.
    EXPECT_STREQ(project.assets_path, expected.assets);
    EXPECT_STREQ(project.icu_data_path, expected.icu);
    EXPECT_STREQ(project.app_library_path, expected.library);
    EXPECT_STREQ(project.entry_point, "") << "empty selects the default entry point";
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, EngineSettingsFolderTest,
    testing::Values(FolderCase{"Windows", '\\', "data\\assets", "data\\icudtl.dat", "data\\app.so"},
                    FolderCase{"Linux", '/', "data/assets", "data/icudtl.dat", "data/app.so"}),
    [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

// Reads exactly as many entries as the count says, so a wrong count shows up as a missing argument
// or a read past the list.
std::vector<std::string> ProjectArguments(const QuillmereProjectSettings& project) {
    std::vector<std::string> arguments;
    for (int i = 0; i < project.entry_argument_count; ++i) {
        arguments.emplace_back(project.entry_arguments[i]);
    }
    return arguments;
}

TEST(EngineSettingsTest, KeepsEveryEntryArgumentInOrderEmptyOnesIncluded) {
    // The last entry spells the two UTF-8 bytes of its umlaut; the r after them is no hex digit,
    // so the escape ends where intended.
    const std::vector<std::string> arguments{"a", "", "b", "Z\xc3\xbcrich"};
    const EngineSettings settings = EngineSettings::fromDataFolder("data", '/', arguments);
    EXPECT_EQ(settings.entryArguments(), arguments);
    EXPECT_EQ(ProjectArguments(settings.projectSettings()), arguments);
}

TEST(EngineSettingsTest, NoArgumentsGiveAnEmptyList) {
    const EngineSettings settings = EngineSettings::fromDataFolder("data", '/', {});
    EXPECT_EQ(settings.projectSettings().entry_argument_count, 0);
}

TEST(EngineSettingsTest, CopiesOwnTheirStringsAfterTheOriginalIsGone) {
    // Lives on the heap so that it can be destroyed before the copies are read.
    auto original = std::make_unique<EngineSettings>(
        EngineSettings::fromDataFolder("data", '\\', {"first", "second"}));
    EngineSettings copy(*original);
    EngineSettings assigned;
    // Assignment to an existing object is separate from copy construction above, and both must
    // point the struct at their own strings. Pointers copied as they are would dangle after the
    // reset below.
    assigned = *original;
    original.reset();

    for (const EngineSettings* settings : {&copy, &assigned}) {
        const QuillmereProjectSettings& project = settings->projectSettings();
        EXPECT_STREQ(project.app_library_path, "data\\app.so");
        EXPECT_EQ(ProjectArguments(project), (std::vector<std::string>{"first", "second"}));
    }
}

}  // namespace
}  // namespace quillmere::host
