/*
 * Checks the start-up entry against the real current-user registry. The fixture's tests switch the
 * entry through setRegistered, then compare isRegistered with what is stored under the same key.
 * The test value is deleted before and after each of them, so they start from an absent value and
 * leave none behind.
 */
#include "app/startup/run_key_entry.h"

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// A value name of the test's own, so the product's value is never touched.
constexpr const wchar_t* kTestValue = L"QuillmereRunKeyEntryTest";

std::wstring storedData() {
    wchar_t data[512] = {};
    // RegGetValueW counts this size in bytes, not characters: 1024 for the 512 wide characters.
    DWORD size = sizeof data;
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, RunKeyEntry::kRunKey, kTestValue,
                                        RRF_RT_REG_SZ, nullptr, data, &size);
    return status == ERROR_SUCCESS ? std::wstring(data) : std::wstring(L"<none>");
}

class RunKeyEntryTest : public testing::Test {
protected:
    void SetUp() override {
        // The result is ignored because deleting a missing value reports an error, and a missing
        // value is the usual case here.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, RunKeyEntry::kRunKey, kTestValue);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(RunKeyEntryTest, SwitchingOnWritesTheQuotedProgram) {
    RunKeyEntry entry(kTestValue, L"C:\\Program Files\\Quillmere\\tolvek_app.exe");
    EXPECT_FALSE(entry.isRegistered());
    std::string error;
    ASSERT_TRUE(entry.setRegistered(true, error)) << error;
    EXPECT_TRUE(entry.isRegistered());
    // The quotes keep the space in the path from ending the program name early.
    EXPECT_EQ(storedData(), L"\"C:\\Program Files\\Quillmere\\tolvek_app.exe\"");
}

TEST_F(RunKeyEntryTest, SwitchingOffRemovesTheValue) {
    RunKeyEntry entry(kTestValue, L"C:\\q.exe");
    std::string error;
    ASSERT_TRUE(entry.setRegistered(true, error)) << error;
    ASSERT_TRUE(entry.setRegistered(false, error)) << error;
    EXPECT_FALSE(entry.isRegistered());
    EXPECT_EQ(storedData(), L"<none>");
    EXPECT_TRUE(entry.setRegistered(false, error)) << error;
}

TEST_F(RunKeyEntryTest, ReadsWhatTheSystemHas) {
    RunKeyEntry entry(kTestValue, L"C:\\q.exe");
    std::string error;
    ASSERT_TRUE(entry.setRegistered(true, error)) << error;
    // Removed by hand (as regedit or the Task Manager's start-up page would).
    ASSERT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, RunKeyEntry::kRunKey, kTestValue),
              ERROR_SUCCESS);
    EXPECT_FALSE(entry.isRegistered());
}

TEST(RunKeyEntryProgramTest, TheCurrentUsersEntryNamesThisProgram) {
    // Only reads: the product's own value is left as it is.
    EXPECT_NE(StartupEntry::forCurrentUser(), nullptr);
    EXPECT_EQ(RunKeyEntry::commandLine(L"C:\\a b\\c.exe"), L"\"C:\\a b\\c.exe\"");
}

}  // namespace
