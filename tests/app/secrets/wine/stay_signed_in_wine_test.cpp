// "Stay signed in" on Windows, under Wine: the sign-in objects of the app with the real secret
// store (the Credential Manager of the Wine prefix) against the reference backend, which the
// wrapper script starts on loopback (it is a Linux program). Each "run" is a fresh repository,
// service and provider over the store, as after a restart.
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/providers/auth_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/secrets/token_vault.h"
#include "app/services/auth_service.h"
#include "tests/app/support/log_capture.h"
#include "tests/app/support/task_runner.h"

namespace {

constexpr const char* kEmail = "wine@quillmere.test";
constexpr const char* kPassword = "wine test password";
// Where Wine's advapi32 keeps the generic credential of that name.
constexpr const wchar_t* kWineEntry =
    L"Software\\Wine\\Credential Manager\\Generic: Quillmere/refresh-token";

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The app's sign-in objects of one run of the client.
struct ClientRun {
    ClientRun(const HttpClientOptions& options, std::shared_ptr<TokenVault> vault,
              bool staySignedIn)
        : repository(options), service(repository), provider(service) {
        repository.setVault(std::move(vault), staySignedIn);
    }

    AuthRepository repository;
    AuthService service;
    AuthProvider provider;
};

class StaySignedInUnderWineTest : public testing::Test {
protected:
    void SetUp() override {
        options.baseUrl = variable("QUILLMERE_WINE_BACKEND");
        options.extraCaFile = variable("QUILLMERE_WINE_BACKEND_CA");
        ASSERT_FALSE(options.baseUrl.empty() || options.extraCaFile->empty())
            << "run through stay_signed_in_wine_test.sh, which starts the reference backend";
        ASSERT_NE(vault, nullptr) << "the Windows build has no secret store";
        ASSERT_EQ(runTask(vault->erase()).value->status, TokenVault::Status::ok);
    }

    void TearDown() override { runTask(vault->erase()); }

    std::unique_ptr<ClientRun> start(bool staySignedIn) {
        return std::make_unique<ClientRun>(options, TokenVault::forCurrentUser(), staySignedIn);
    }

    // What the store holds now, read through a store object of its own.
    TokenVault::Answer kept() { return *runTask(TokenVault::forCurrentUser()->read()).value; }

    // A refusal names the provider's message, which says what went wrong.
    static testing::AssertionResult signIn(ClientRun& run) {
        if (*runTask(run.provider.login(kEmail, kPassword)).value) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "sign-in failed: " << run.provider.errorMessage().value_or("(no message)");
    }

    HttpClientOptions options;
    std::shared_ptr<TokenVault> vault = TokenVault::forCurrentUser();
};

TEST_F(StaySignedInUnderWineTest, TheNextStartSignsInFromTheCredentialManagerUntilSignOut) {
    LogCapture log("auth");
    auto first = start(false);
    ASSERT_TRUE(first->provider.staySignedInOffered()) << "the box is offered on Windows";
    EXPECT_FALSE(first->provider.staySignedIn()) << "off by default";
    runTask(first->provider.setStaySignedIn(true));
    ASSERT_TRUE(first->provider.staySignedIn());
    EXPECT_FALSE(first->provider.staySignedInProblem().has_value());
    ASSERT_TRUE(signIn(*first));
    const AuthTokens signedIn = *first->provider.tokens();
    EXPECT_EQ(kept().token, signedIn.refreshToken()) << "only the refresh token is kept";
    first.reset();

    // The restart: signed in from the kept token, which the refresh's new one replaces.
    auto second = start(true);
    runTask(second->provider.tryRestoreSession());
    ASSERT_TRUE(second->provider.isAuthenticated()) << "signed in again without a password";
    const AuthTokens restored = *second->provider.tokens();
    EXPECT_EQ(kept().token, restored.refreshToken());
    for (const std::string& secret :
         {signedIn.refreshToken(), signedIn.accessToken(), restored.refreshToken()}) {
        EXPECT_EQ(log.all().find(secret), std::string::npos) << "a token was logged";
    }

    runTask(second->provider.logout());
    EXPECT_EQ(kept().status, TokenVault::Status::notFound) << "sign-out deletes it";
    second.reset();
    auto third = start(true);
    runTask(third->provider.tryRestoreSession());
    EXPECT_FALSE(third->provider.isAuthenticated()) << "the next start asks for the password";
}

TEST_F(StaySignedInUnderWineTest, ARefusedTokenAndAClearedBoxLeaveNothingInTheStore) {
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"a token the backend refuses at the next start",
         [this] {
             runTask(vault->write("a-refresh-token-never-issued"));
             auto run = start(true);
             runTask(run->provider.tryRestoreSession());
             EXPECT_FALSE(run->provider.isAuthenticated());
         }},
        {"the box cleared after signing in",
         [this] {
             auto run = start(true);
             ASSERT_TRUE(signIn(*run));
             ASSERT_EQ(kept().status, TokenVault::Status::ok);
             runTask(run->provider.setStaySignedIn(false));
             EXPECT_FALSE(run->provider.staySignedIn());
             EXPECT_TRUE(run->provider.isAuthenticated()) << "still signed in for this run";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(kept().status, TokenVault::Status::notFound);
    }
}

TEST_F(StaySignedInUnderWineTest, AStoreThatFailsSaysSoOnceAndSigningInWorksAsBefore) {
    ASSERT_EQ(runTask(vault->write("tok-to-damage")).value->status, TokenVault::Status::ok);
    // Its secret of the wrong type: the Credential Manager can no longer read the entry back.
    const wchar_t damaged[] = L"damaged";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kWineEntry, L"Password", REG_SZ, damaged,
                              sizeof damaged),
              ERROR_SUCCESS);
    ASSERT_EQ(kept().status, TokenVault::Status::unavailable);

    auto run = start(true);
    runTask(run->provider.tryRestoreSession());
    EXPECT_FALSE(run->provider.isAuthenticated());
    EXPECT_EQ(run->provider.staySignedInProblem(), std::string(AuthProvider::kCannotStaySignedIn));
    EXPECT_FALSE(run->provider.staySignedIn()) << "it works as before: no staying signed in";
    ASSERT_TRUE(signIn(*run));
    EXPECT_EQ(kept().status, TokenVault::Status::unavailable) << "nothing written after it failed";
}

}  // namespace
