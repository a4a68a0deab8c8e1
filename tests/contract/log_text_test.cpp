/*
 * Pins how a value is escaped for a log line: control characters and backslashes become visible
 * escapes, while other bytes, including UTF-8 text, pass unchanged. One parameterised test
 * compares the exact output for each row.
 */
#include "quillmere/contract/log_text.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace quillmere::contract {
namespace {

struct EscapeCase {
    const char* name;
    std::string value;
    std::string logged;
};

// GoogleTest finds this overload through the argument's type and prints the row's name instead of
// dumping the struct's bytes.
void PrintTo(const EscapeCase& c, std::ostream* out) {
    *out << c.name;
}

class EscapeForLogTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeForLogTest, EscapesControlCharactersAndKeepsText) {
    EXPECT_EQ(EscapeForLog(GetParam().value), GetParam().logged);
}

// A line feed becomes a backslash and n, while those two characters in the input get their
// backslash doubled, so the log tells them apart. The Nul row passes the length 3, as a plain
// literal would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Values, EscapeForLogTest,
    ::testing::Values(
        EscapeCase{"Empty", "", ""},
        EscapeCase{"PlainAscii", "vpn.example.net:51820", "vpn.example.net:51820"},
        EscapeCase{"Utf8PassesUnchanged", "Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x87\xA8",
                   "Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x87\xA8"},
        EscapeCase{"LineFeedCannotForgeALine", "Z\xC3\xBCrich\n[VpnService] Connected",
                   "Z\xC3\xBCrich\\n[VpnService] Connected"},
        EscapeCase{"CarriageReturn", "a\rb", "a\\rb"}, EscapeCase{"Tab", "a\tb", "a\\tb"},
        EscapeCase{"Escape", "10.0.0.1\x1b[2J", "10.0.0.1\\x1b[2J"},
        EscapeCase{"Delete", "a\x7f", "a\\x7f"},
        EscapeCase{"Nul", std::string("a\0b", 3), "a\\x00b"},
        EscapeCase{"UnitSeparator", "\x1f", "\\x1f"},
        EscapeCase{"Backslash", "C:\\Program Files", "C:\\\\Program Files"},
        EscapeCase{"EscapedTextStaysTellable", "\\n", "\\\\n"},
        EscapeCase{"HighBytesAreNotControls", "\xC2\x85\xFF\x80", "\xC2\x85\xFF\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::contract
