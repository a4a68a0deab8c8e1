/*
 * Starts the devbackend program as a separate process and checks it from outside: its output
 * streams, exit codes, the files it leaves behind and its HTTPS answers. Most tests build the
 * command line through the fixture, check started(), then connect with BackendClient, which is
 * given the port and the CA file reported by that process. Successive starts within one test share
 * the state folder, and that is how the restart tests see what is kept and what is renewed. Exit
 * code 1 marks a start that failed on files, folders or ports, and 2 a command line that was
 * refused.
 */
#include "backend_client.h"
#include "devbackend_process.h"
#include "password_hash.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillmere::devbackend::test_support {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kEmail = "tester@quillmere.test";
constexpr const char* kPassword = "s3cret-Pa55word";

// Binary mode keeps the bytes as they are, so before and after comparisons are exact. A file that
// cannot be opened reads as empty text instead of raising an error.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Uses lstat, so a symbolic link reports its own mode and not that of its target. The mask drops
// the file type and keeps the permission, set-id and sticky bits: a regular file with st_mode
// 0100600 gives 0600.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// Gives a null pointer when the file cannot be opened or holds no PEM certificate, so callers must
// check it before passing it to OpenSSL. The result owns the certificate and releases it with
// X509_free.
X509Ptr loadCertificate(const fs::path& file) {
    FILE* in = std::fopen(file.c_str(), "r");
    X509* cert = in ? PEM_read_X509(in, nullptr, nullptr, nullptr) : nullptr;
    if (in) {
        std::fclose(in);
    }
    return X509Ptr(cert, X509_free);
}

// Binding to port 0 makes the system pick an unused port, and getsockname then tells which one it
// was. The socket is closed before returning so that the server under test can bind the same
// number.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    ::close(fd);
    // The port is stored in network byte order and has to be converted before it is used as a
    // plain number.
    return ntohs(addr.sin_port);
}

// GoogleTest builds a new fixture for each test, so no state folder carries over from one test to
// another. Processes launched in a test body are locals and are gone before the fixture and its
// folder are destroyed.
class DevbackendMainTest : public ::testing::Test {
protected:
    // Only a path: nothing here creates the folder. Tests that need it to exist beforehand, with a
    // certain mode or as a link, create it themselves before launch().
    fs::path stateDir() const { return _folder.path() / "state"; }

    std::vector<std::string> baseArgs() const {
        return {"--state", stateDir().string(), "--user", std::string(kEmail) + ":" + kPassword};
    }

    // Extra arguments go after the base ones, so an option placed last in them really is the last
    // word on the command line. The process comes back in a unique_ptr, which lets a test end it
    // by leaving a block and then launch another on the same state folder.
    std::unique_ptr<DevbackendProcess> launch(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = baseArgs();
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<DevbackendProcess>(args);
    }

    TempFolder _folder;
};

TEST_F(DevbackendMainTest, PrintsTheCaPathAndTheUrl) {
    auto process = launch();
    ASSERT_TRUE(process->started()) << process->stderrText();
    // Built after the start has succeeded, because fs::canonical throws when ca.pem does not exist
    // yet. The whole output is compared, so one additional line on stdout would fail the test.
    const std::string expected =
        "CA certificate: " + fs::canonical(stateDir() / "ca.pem").string() +
        "\nListening on https://127.0.0.1:" + std::to_string(process->port()) + "\n";
    EXPECT_EQ(process->stdoutText(), expected);
    EXPECT_TRUE(fs::path(process->caFile()).is_absolute());
}

TEST_F(DevbackendMainTest, ReadyFileHoldsTheBaseUrlOnOneLine) {
    auto process = launch();
    ASSERT_TRUE(process->started()) << process->stderrText();
    EXPECT_EQ(readText(process->readyFile()),
              "https://127.0.0.1:" + std::to_string(process->port()) + "\n");
    // Readable by other users, unlike the files in the state folder, which are expected to be
    // 0600.
    EXPECT_EQ(modeOf(process->readyFile()), 0644u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(process->readyFile().parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, hence the sort. Comparing the full list also shows
    // that writing the ready file left no temporary file beside it.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ready", "stderr.log"}));
}

TEST_F(DevbackendMainTest, StateFolderAndFilesArePrivate) {
    auto process = launch();
    ASSERT_TRUE(process->started());
    EXPECT_EQ(modeOf(stateDir()), 0700u);
    for (const char* name : {"ca.pem", "ca-key.pem", "server.pem", "server-key.pem"}) {
        EXPECT_EQ(modeOf(stateDir() / name), 0600u) << name;
    }
}

TEST_F(DevbackendMainTest, ControlTokenIsPrivateAndNewOnEveryStart) {
    // Declared outside the block because the first process must be gone before the second one
    // starts on the same state folder, while its token is still needed for the comparison.
    std::string first;
    {
        auto process = launch({"--enable-control"});
        ASSERT_TRUE(process->started()) << process->stderrText();
        EXPECT_EQ(modeOf(stateDir() / "control-token"), 0600u);
        first = process->controlToken();
    }
    auto process = launch({"--enable-control"});
    ASSERT_TRUE(process->started()) << process->stderrText();
    const std::string second = process->controlToken();
    EXPECT_EQ(first.size(), 43u);
    EXPECT_NE(first, second);
    // The token is meant to be read from its 0600 file, so neither output stream may repeat it.
    EXPECT_EQ(process->stdoutText().find(second), std::string::npos);
    EXPECT_EQ(process->stderrText().find(second), std::string::npos);
}

TEST_F(DevbackendMainTest, CertificateIsSignedByTheCaForLoopbackNames) {
    auto process = launch();
    ASSERT_TRUE(process->started());
    X509Ptr ca = loadCertificate(stateDir() / "ca.pem");
    X509Ptr leaf = loadCertificate(stateDir() / "server.pem");
    // The OpenSSL calls below need both certificates, so a failed load has to end the test here.
    ASSERT_TRUE(ca && leaf);

    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  X509_STORE_free);
    // The store takes its own reference to the CA, so both the store and the ca pointer can
    // release it. The context is declared after the store and is therefore destroyed before it.
    X509_STORE_add_cert(store.get(), ca.get());
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                        X509_STORE_CTX_free);
    // No intermediate certificates are passed, so verification succeeds only if the CA in the
    // store issued the server certificate directly. The purpose set next also requires that the
    // certificate may be used by a TLS server.
    X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), nullptr);
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
    EXPECT_EQ(X509_verify_cert(ctx.get()), 1)
        << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
    EXPECT_EQ(X509_check_ip_asc(leaf.get(), "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_ip_asc(leaf.get(), "::1", 0), 1);
    EXPECT_EQ(X509_check_host(leaf.get(), "localhost", 0, 0, nullptr), 1);
    // The check returns 0 for a name that does not match and a negative number for an error, so
    // anything but 1 counts as not matching.
    EXPECT_NE(X509_check_host(leaf.get(), "example.com", 0, 0, nullptr), 1);
    // A result of 1 means an X.509 v3 certificate whose basic constraints mark it as a CA; OpenSSL
    // reports other nonzero values for older or looser forms. The server certificate must give 0,
    // so that it cannot sign others.
    EXPECT_EQ(X509_check_ca(ca.get()), 1);
    EXPECT_EQ(X509_check_ca(leaf.get()), 0);

    // Repeats the check over a real connection. The request carries no access token, so a 401
    // shows that the TLS handshake succeeded and the HTTP layer answered.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        BackendClient client(process->port(), process->caFile(), host);
        const Reply reply = client.get("/servers");
        EXPECT_TRUE(reply.answered()) << host << " " << httplib::to_string(reply.error);
        EXPECT_EQ(reply.status, 401) << host;
    }
}

TEST_F(DevbackendMainTest, ClientTrustingAnotherCaIsRefused) {
    auto process = launch();
    ASSERT_TRUE(process->started());
    TempFolder otherFolder;
    // Started only to obtain a second, unrelated CA, which is why it needs its own state folder
    // and no user.
    DevbackendProcess other({"--state", (otherFolder.path() / "state").string()});
    ASSERT_TRUE(other.started());
    // Connects to the first server while trusting the CA of the second. The exact error matters: a
    // refused connection would also leave the request unanswered, but would prove nothing about
    // certificates.
    BackendClient client(process->port(), other.caFile());
    const Reply reply = client.get("/servers");
    EXPECT_FALSE(reply.answered());
    EXPECT_EQ(reply.error, httplib::Error::SSLServerVerification);
}

TEST_F(DevbackendMainTest, RestartReusesTheCaAndCertificate) {
    std::string caBefore;
    std::string leafBefore;
    std::string caFile;
    {
        auto first = launch();
        ASSERT_TRUE(first->started());
        caFile = first->caFile();
        caBefore = readText(stateDir() / "ca.pem");
        leafBefore = readText(stateDir() / "server.pem");
        // Stopping explicitly checks for a clean exit before the state folder is used again.
        EXPECT_EQ(first->stop(), 0);
    }
    auto second = launch();
    ASSERT_TRUE(second->started());
    EXPECT_EQ(second->caFile(), caFile);
    EXPECT_EQ(readText(stateDir() / "ca.pem"), caBefore);
    EXPECT_EQ(readText(stateDir() / "server.pem"), leafBefore);
    // Uses the CA path remembered from the first run, as a client that was set up before the
    // restart would.
    const TokenPair pair = BackendClient(second->port(), caFile).login(kEmail, kPassword);
    EXPECT_FALSE(pair.access.empty());
}

TEST_F(DevbackendMainTest, RestartRenewsAMissingServerCertificateUnderTheSameCa) {
    std::string caBefore;
    {
        auto first = launch();
        ASSERT_TRUE(first->started());
        caBefore = readText(stateDir() / "ca.pem");
    }
    // Removes the certificate but leaves its key and the CA files. The next start must fill the
    // gap without touching ca.pem, since clients that trust the old CA would otherwise have to be
    // set up again.
    fs::remove(stateDir() / "server.pem");
    auto second = launch();
    ASSERT_TRUE(second->started()) << second->stderrText();
    EXPECT_EQ(readText(stateDir() / "ca.pem"), caBefore);
    EXPECT_EQ(modeOf(stateDir() / "server.pem"), 0600u);
    // A 401 can arrive only after the client has accepted the renewed certificate, so the status
    // covers the TLS part as well.
    EXPECT_EQ(BackendClient(second->port(), second->caFile()).get("/servers").status, 401);
}

TEST_F(DevbackendMainTest, CaWithoutItsKeyIsReportedNotReplaced) {
    {
        auto first = launch();
        ASSERT_TRUE(first->started());
    }
    const std::string caBefore = readText(stateDir() / "ca.pem");
    fs::remove(stateDir() / "ca-key.pem");
    // Without its key the CA can sign nothing more. The start has to fail, name the missing file
    // and leave ca.pem byte for byte as it was, because a silent replacement would break clients
    // that already trust it.
    auto second = launch();
    EXPECT_FALSE(second->started());
    EXPECT_EQ(second->waitForExit(), 1);
    EXPECT_NE(second->stderrText().find("ca-key.pem"), std::string::npos);
    EXPECT_EQ(readText(stateDir() / "ca.pem"), caBefore);
}

TEST_F(DevbackendMainTest, UnsafeStateFolderIsRefused) {
    fs::create_directory(stateDir());
    // Set in a separate step because the mode given by create_directory is reduced by the umask,
    // which usually removes the write permission for others that this test depends on.
    fs::permissions(stateDir(), fs::perms::all);
    auto process = launch();
    EXPECT_FALSE(process->started());
    EXPECT_EQ(process->waitForExit(), 1);
    EXPECT_NE(process->stderrText().find("writable by others"), std::string::npos);
    // The key file must be absent: the folder has to be refused before any private key is written
    // into it.
    EXPECT_FALSE(fs::exists(stateDir() / "ca-key.pem"));
}

TEST_F(DevbackendMainTest, LinkedStateFolderIsRefused) {
    fs::create_directory(_folder.path() / "real");
    // The link's target gets mode 0700, so its permissions give no ground for refusal and the link
    // itself must be the reason.
    fs::permissions(_folder.path() / "real", fs::perms::owner_all);
    fs::create_directory_symlink(_folder.path() / "real", stateDir());
    auto process = launch();
    EXPECT_FALSE(process->started());
    EXPECT_EQ(process->waitForExit(), 1);
    EXPECT_FALSE(fs::exists(_folder.path() / "real" / "ca-key.pem"));
}

// One refused command line. The name becomes part of the test name, so it may hold only letters
// and digits; args are added after the fixture's valid ones; message is a piece of text that
// stderr must contain.
struct BadArgsCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class BadCommandLineTest : public DevbackendMainTest,
                           public ::testing::WithParamInterface<BadArgsCase> {};

TEST_P(BadCommandLineTest, ExitsWithUsageError) {
    const BadArgsCase& c = GetParam();
    auto process = launch(c.args);
    EXPECT_FALSE(process->started());
    // Code 2 sets a wrong command line apart from the failures at start that end with 1. The
    // missing state folder shows that arguments are checked before anything is written to disk.
    EXPECT_EQ(process->waitForExit(), 2);
    EXPECT_NE(process->stderrText().find(c.message), std::string::npos) << process->stderrText();
    EXPECT_FALSE(fs::exists(stateDir()));
}

// Some cases sit at an edge: 70000 is above the highest port, 65535, and "80a" begins with a valid
// number, so a parser that stops at the first letter would accept it. UnknownShape expects the
// message to mention a valid shape. MissingValue works because launch() puts extra arguments last,
// leaving --servers with nothing behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLineTest,
    ::testing::Values(BadArgsCase{"PublicHost", {"--host", "10.0.0.1"}, "loopback"},
                      BadArgsCase{"AnyHost", {"--host", "0.0.0.0"}, "loopback"},
                      BadArgsCase{"HostName", {"--host", "example.com"}, "loopback"},
                      BadArgsCase{"PortTooLarge", {"--port", "70000"}, "--port"},
                      BadArgsCase{"PortNotNumber", {"--port", "80a"}, "--port"},
                      BadArgsCase{"ZeroTtl", {"--access-ttl", "0"}, "--access-ttl"},
                      BadArgsCase{"UnknownShape", {"--session-shape", "xml"}, "nested_config"},
                      BadArgsCase{"UserWithoutPassword", {"--user", "a@b.c"}, "EMAIL:PASSWORD"},
                      BadArgsCase{"MissingValue", {"--servers"}, "needs a value"},
                      BadArgsCase{"UnknownOption", {"--verbose"}, "unknown option"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DevbackendMainTest, FixedPortIsUsed) {
    const int port = freePort();
    auto process = launch({"--port", std::to_string(port)});
    ASSERT_TRUE(process->started()) << process->stderrText();
    EXPECT_EQ(process->port(), port);
}

TEST_F(DevbackendMainTest, PortInUseEndsWithAnError) {
    auto first = launch();
    ASSERT_TRUE(first->started());
    TempFolder other;
    // Has its own state folder, so the port is the only thing the two processes compete for.
    DevbackendProcess second(
        {"--state", (other.path() / "state").string(), "--port", std::to_string(first->port())});
    EXPECT_FALSE(second.started());
    EXPECT_EQ(second.waitForExit(), 1);
    EXPECT_NE(second.stderrText().find("cannot listen"), std::string::npos);
}

TEST_F(DevbackendMainTest, OtherLoopbackAddressIsAccepted) {
    auto process = launch({"--host", "127.0.0.2"});
    ASSERT_TRUE(process->started()) << process->stderrText();
    // The text stops at the colon because the port is not fixed here.
    EXPECT_NE(process->stdoutText().find("Listening on https://127.0.0.2:"), std::string::npos);
}

TEST_F(DevbackendMainTest, BrokenSeedFilesAreReported) {
    for (const char* option : {"--users", "--servers"}) {
        const fs::path broken = _folder.path() / "broken.json";
        // The temporary stream is destroyed at the end of this statement, so the cut-off JSON is
        // flushed and the file closed before the process reads it. Each pass rewrites the same
        // file.
        std::ofstream(broken) << "[{\"email\": ";
        auto process = launch({option, broken.string()});
        EXPECT_FALSE(process->started()) << option;
        // The command line itself is valid and the file's content is at fault, so the code is 1
        // and not 2.
        EXPECT_EQ(process->waitForExit(), 1) << option;
        EXPECT_NE(process->stderrText().find(broken.string()), std::string::npos) << option;
    }
}

TEST_F(DevbackendMainTest, HashPasswordPrintsAnEntryThatSignsIn) {
    const fs::path entryFile = _folder.path() / "entry.json";
    // The doubled backslash reaches the shell as \n, which printf turns into a newline, as if the
    // password had been typed and confirmed with Enter. The paths are in single quotes so that the
    // shell takes them literally.
    const std::string command = "printf 'pa55 word\\n' | '" + DevbackendProcess::binary().string() +
                                "' --hash-password --email hashed@quillmere.test > '" +
                                entryFile.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Json entry = Json::parse(readText(entryFile));
    EXPECT_EQ(entry["email"], "hashed@quillmere.test");
    EXPECT_EQ(readText(entryFile).find("pa55 word"), std::string::npos);
    std::string error;
    const auto hash = PasswordHash::fromJson(entry, error);
    ASSERT_TRUE(hash) << error;
    // The newline that ends the input must not become part of the password, while the space inside
    // it must stay. Both checks together pin that down.
    EXPECT_TRUE(hash->verify("pa55 word"));
    EXPECT_FALSE(hash->verify("pa55 word\n"));

    const fs::path usersFile = _folder.path() / "users.json";
    std::ofstream(usersFile) << Json::array({entry}).dump();
    // Built directly and not through launch(), which would add the fixture's --user. The hashed
    // entry is thus the only account named on the command line.
    DevbackendProcess process({"--state", stateDir().string(), "--users", usersFile.string()});
    ASSERT_TRUE(process.started()) << process.stderrText();
    BackendClient client(process.port(), process.caFile());
    EXPECT_FALSE(client.login("hashed@quillmere.test", "pa55 word").access.empty());
    EXPECT_TRUE(client.login("hashed@quillmere.test", "pa55").access.empty());
}

TEST_F(DevbackendMainTest, StopsOnSigtermWithExitCodeZero) {
    auto process = launch();
    ASSERT_TRUE(process->started());
    EXPECT_EQ(process->stop(), 0);
}

TEST_F(DevbackendMainTest, StopCutsShortADelayedAnswer) {
    auto process = launch({"--enable-control"});
    ASSERT_TRUE(process->started());
    BackendClient client(process->port(), process->caFile());
    client.useControlToken(process->controlToken());
    // The delay is 600000 ms, ten minutes, so the test can finish quickly only if stopping
    // interrupts the wait.
    ASSERT_TRUE(
        client.queueSwitch({{"path", "/servers"}, {"action", "delay"}, {"delay_ms", 600000}}));
    Reply delayed;
    // The request blocks, so it runs in its own thread. That thread writes to delayed, which must
    // not be read before join().
    std::thread waiting([&] { delayed = client.get("/servers"); });
    // The request is known to be waiting once the server has listed it.
    for (int attempt = 0; attempt < 500 && client.get("/__control/requests").json.empty();
         ++attempt) {
        // Up to 500 rounds of 10 ms limit the pauses to about five seconds in total, so a request
        // that never shows up cannot hang the test.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Has to come before join(): the waiting thread returns once the server gives up the delayed
    // request.
    EXPECT_EQ(process->stop(), 0);
    waiting.join();
    // Two endings are accepted, since the server may close the connection without an answer or
    // still send a 503.
    EXPECT_TRUE(!delayed.answered() || delayed.status == 503) << delayed.status;
}

TEST_F(DevbackendMainTest, LogsOneLinePerRequestWithoutSecrets) {
    auto process = launch({"--enable-control"});
    ASSERT_TRUE(process->started());
    BackendClient client(process->port(), process->caFile());
    client.useControlToken(process->controlToken());
    // The order of these calls fixes the order of the expected log lines. They cover success, a
    // missing token, malformed JSON, a refresh and a control request.
    const TokenPair pair = client.login(kEmail, kPassword);
    client.get("/servers", pair.access);
    client.get("/servers");
    client.post("/auth/login", "{oops");
    client.postJson("/auth/refresh", {{"refresh_token", pair.refresh}});
    client.get("/__control/requests");
    // The server is stopped before its log is read, so no line can still be on its way.
    ASSERT_EQ(process->stop(), 0);

    const std::string log = process->stderrText();
    const std::string expected =
        "POST /auth/login 200\nGET /servers 200\nGET /servers 401\nPOST /auth/login 400\n"
        "POST /auth/refresh 200\nGET /__control/requests 200\n";
    // An exact match also rules out start-up messages and extra details such as bodies or headers.
    EXPECT_EQ(log, expected);
    for (const std::string& secret : {std::string(kPassword), pair.access, pair.refresh}) {
        EXPECT_EQ(log.find(secret), std::string::npos);
    }
}

}  // namespace
}  // namespace quillmere::devbackend::test_support
