/*
 * Prepares a CA and a server certificate in real temporary folders and checks what is made, kept,
 * renewed or refused. Several tests call prepare once for a good state, spoil one thing on disk
 * and call it again. A server certificate that is broken or comes from another CA is replaced
 * under the existing CA, while a CA certificate without its matching key, or an unfit folder,
 * makes prepare throw.
 */
#include "tls_material.h"
#include "devbackend_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillmere::devbackend {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// Reads in binary mode so that the bytes compare as stored. A file that cannot be opened reads as
// an empty string, not as an error.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat looks at a symbolic link itself and not at its target. The mask drops the file type but
// keeps the setuid, setgid and sticky bits, so a match with 0600 also means that those are clear.
// If lstat fails, the zeroed struct gives 0, which equals none of the expected modes.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class TlsMaterialTest : public ::testing::Test {
protected:
    // Only names the folder: prepare has to create it unless the test does so first.
    fs::path dir() const { return _folder.path() / "state"; }
    TempFolder _folder;
};

TEST_F(TlsMaterialTest, FirstRunMakesPrivateFiles) {
    const TlsMaterial tls = TlsMaterial::prepare(dir());
    EXPECT_EQ(modeOf(dir()), 0700u);
    for (const auto& file :
         {tls.caCertFile(), tls.caKeyFile(), tls.serverCertFile(), tls.serverKeyFile()}) {
        EXPECT_TRUE(file.is_absolute()) << file;
        // The returned paths have their links resolved, so the expected folder must be made
        // canonical before comparing.
        EXPECT_EQ(file.parent_path(), fs::canonical(dir()));
        EXPECT_EQ(modeOf(file), 0600u) << file;
    }
    EXPECT_NE(readText(tls.caKeyFile()).find("PRIVATE KEY"), std::string::npos);
    EXPECT_NE(readText(tls.caCertFile()).find("BEGIN CERTIFICATE"), std::string::npos);
}

TEST_F(TlsMaterialTest, SecondRunReusesEverything) {
    const TlsMaterial first = TlsMaterial::prepare(dir());
    const std::string ca = readText(first.caCertFile());
    const std::string caKey = readText(first.caKeyFile());
    const std::string leaf = readText(first.serverCertFile());
    const TlsMaterial second = TlsMaterial::prepare(dir());
    EXPECT_EQ(readText(second.caCertFile()), ca);
    EXPECT_EQ(readText(second.caKeyFile()), caKey);
    EXPECT_EQ(readText(second.serverCertFile()), leaf);
}

TEST_F(TlsMaterialTest, BrokenServerCertificateIsMadeAgainUnderTheSameCa) {
    const TlsMaterial first = TlsMaterial::prepare(dir());
    const std::string ca = readText(first.caCertFile());
    const std::string leaf = readText(first.serverCertFile());
    // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
    // file before prepare reads it.
    std::ofstream(first.serverCertFile()) << "garbage";
    const TlsMaterial second = TlsMaterial::prepare(dir());
    EXPECT_EQ(readText(second.caCertFile()), ca);
    const std::string renewed = readText(second.serverCertFile());
    EXPECT_NE(renewed, leaf);
    EXPECT_NE(renewed.find("BEGIN CERTIFICATE"), std::string::npos);
}

TEST_F(TlsMaterialTest, ServerCertificateOfAnotherCaIsReplaced) {
    TempFolder other;
    const TlsMaterial foreign = TlsMaterial::prepare(other.path() / "state");
    const TlsMaterial mine = TlsMaterial::prepare(dir());
    // Certificate and key are copied together so that they still fit each other. Only the issuer
    // is wrong, and a check of the pair alone would not notice.
    fs::copy_file(foreign.serverCertFile(), mine.serverCertFile(),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(foreign.serverKeyFile(), mine.serverKeyFile(),
                  fs::copy_options::overwrite_existing);
    TlsMaterial::prepare(dir());
    EXPECT_NE(readText(mine.serverCertFile()), readText(foreign.serverCertFile()));
}

TEST_F(TlsMaterialTest, LooseFileModesAreTightened) {
    const TlsMaterial tls = TlsMaterial::prepare(dir());
    fs::permissions(tls.caKeyFile(), fs::perms::owner_read | fs::perms::others_read);
    // This makes 0750: others in the group may read and enter but not write, and prepare tightens
    // it to 0700. The 0770 of the next test is refused instead.
    fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    TlsMaterial::prepare(dir());
    EXPECT_EQ(modeOf(tls.caKeyFile()), 0600u);
    EXPECT_EQ(modeOf(dir()), 0700u);
}

TEST_F(TlsMaterialTest, FolderWritableByOthersIsRefused) {
    fs::create_directory(dir());
    fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_all);
    EXPECT_THROW(TlsMaterial::prepare(dir()), std::runtime_error);
    // The refusal has to come before anything is written into the folder.
    EXPECT_TRUE(fs::is_empty(dir()));
}

TEST_F(TlsMaterialTest, CaCertificateWithoutItsKeyIsRefused) {
    const TlsMaterial tls = TlsMaterial::prepare(dir());
    fs::remove(tls.caKeyFile());
    EXPECT_THROW(TlsMaterial::prepare(dir()), std::runtime_error);
    // A new key would not fit the certificate that is still there, so prepare must not leave one
    // behind.
    EXPECT_FALSE(fs::exists(tls.caKeyFile()));
}

TEST_F(TlsMaterialTest, CaKeyThatDoesNotMatchIsRefused) {
    TempFolder other;
    const TlsMaterial foreign = TlsMaterial::prepare(other.path() / "state");
    const TlsMaterial tls = TlsMaterial::prepare(dir());
    // The copied key is sound in itself, so only comparing it with the CA certificate shows the
    // mismatch.
    fs::copy_file(foreign.caKeyFile(), tls.caKeyFile(), fs::copy_options::overwrite_existing);
    EXPECT_THROW(TlsMaterial::prepare(dir()), std::runtime_error);
}

TEST_F(TlsMaterialTest, PathThatIsAFileIsRefused) {
    std::ofstream(dir()) << "x";
    EXPECT_THROW(TlsMaterial::prepare(dir()), std::runtime_error);
}

}  // namespace
}  // namespace quillmere::devbackend
