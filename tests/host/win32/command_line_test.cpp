/*
 * Checks how a Windows command line is split into UTF-8 arguments without the program path, and
 * how a single wide argument is converted. The table drives the splitting test, while two plain
 * tests call the conversion directly.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmere::host {
namespace {

struct CommandLineCase {
    // Becomes part of the generated test name, so it must be unique in the table and hold no
    // spaces or punctuation.
    const char* name;
    const wchar_t* commandLine;
    std::vector<std::string> expected;
};

class ArgumentsFromCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(ArgumentsFromCommandLineTest, ConvertsEveryArgumentAfterTheProgramPath) {
    EXPECT_EQ(ArgumentsFromCommandLine(GetParam().commandLine), GetParam().expected);
}

// An argument that is not valid UTF-16 stays in the list as an empty string, so the arguments
// after it keep their positions: a lone surrogate followed by b gives two entries, not one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentsFromCommandLineTest,
    testing::Values(
        CommandLineCase{"OnlyProgram", L"C:\\app\\tolvek_app.exe", {}},
        CommandLineCase{
            "QuotedProgramWithSpaces", L"\"C:\\Program Files\\tolvek_app.exe\" x", {"x"}},
        CommandLineCase{"EmptyQuotedArgumentKept", L"tolvek_app.exe a \"\" b", {"a", "", "b"}},
        CommandLineCase{"QuotedSpaces", L"tolvek_app.exe \"two words\" c", {"two words", "c"}},
        CommandLineCase{"NonAscii",
                        L"tolvek_app.exe Z\u00fcrich \u65e5\u672c \U0001F600",
                        {"Z\xc3\xbcrich", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80"}},
        CommandLineCase{
            "UnpairedHighSurrogateBecomesEmpty", L"tolvek_app.exe a\xD800z b", {"", "b"}},
        CommandLineCase{"UnpairedLowSurrogateBecomesEmpty", L"tolvek_app.exe \xDC00 b", {"", "b"}},
        CommandLineCase{"EscapedQuote", L"tolvek_app.exe \"say \\\"hi\\\"\"", {"say \"hi\""}}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

TEST(ArgumentToUtf8Test, EmptyGivesEmpty) {
    EXPECT_EQ(ArgumentToUtf8(L""), "");
}

TEST(ArgumentToUtf8Test, SurrogatePairIsOneCharacter) {
    // The pair stands for 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes in
    // UTF-8.
    EXPECT_EQ(ArgumentToUtf8(L"\xD83D\xDE00"), "\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace quillmere::host
