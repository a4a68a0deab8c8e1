/*
 * Checks that ReadyFile::write replaces an existing file completely, ends the URL with a newline,
 * and reports a folder that does not exist.
 */
#include "ready_file.h"

#include "devbackend_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace quillmere::devbackend {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReadyFileTest, ReplacesAnEarlierFileWholeAndLeavesNothingElse) {
    test_support::TempFolder folder;
    const fs::path file = folder.path() / "ready";
    // The old content is longer than the new, so writing over it without truncating would leave
    // part of it behind.
    std::ofstream(file) << "https://127.0.0.1:1\nleft over from an earlier run\n";
    std::string error;

    ASSERT_TRUE(ReadyFile::write(file, "https://127.0.0.1:8443", error)) << error;

    EXPECT_EQ(readText(file), "https://127.0.0.1:8443\n");
    // A count of one shows that no temporary file remains next to the result.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(ReadyFileTest, MissingFolderIsReportedWithItsName) {
    test_support::TempFolder folder;
    const fs::path file = folder.path() / "missing" / "ready";
    std::string error;

    EXPECT_FALSE(ReadyFile::write(file, "https://127.0.0.1:8443", error));

    // The message must name the folder, and the failed write must not create the file.
    EXPECT_NE(error.find((folder.path() / "missing").string()), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace quillmere::devbackend
