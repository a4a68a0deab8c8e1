// Drives the app's TokenVault from the command line, for the secret-store test: each run is
// a process of its own, so each case meets the session bus the test set up for it.
//   token_vault_probe write TOKEN | read | erase
// prints "ok[ TOKEN]", "notFound" or "unavailable: PROBLEM" and exits 0 (2 on bad usage).
#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QTimer>

#include "app/secrets/token_vault.h"

namespace {

const char* statusWord(TokenVault::Status status) {
    switch (status) {
        case TokenVault::Status::ok:
            return "ok";
        case TokenVault::Status::notFound:
            return "notFound";
        case TokenVault::Status::unavailable:
            return "unavailable";
    }
    return "?";
}

QCoro::Task<TokenVault::Answer> perform(TokenVault& vault, const std::string& verb,
                                        const std::string& token) {
    if (verb == "write") {
        co_return co_await vault.write(token);
    }
    if (verb == "erase") {
        co_return co_await vault.erase();
    }
    co_return co_await vault.read();
}

QCoro::Task<> runAndQuit(std::string verb, std::string token) {
    const auto vault = TokenVault::forCurrentUser();
    if (!vault) {
        std::printf("unavailable: this build has no secret store\n");
        QCoreApplication::quit();
        co_return;
    }
    const TokenVault::Answer answer = co_await perform(*vault, verb, token);
    std::string line = statusWord(answer.status);
    if (!answer.token.empty()) {
        line += " " + answer.token;
    }
    if (!answer.problem.empty()) {
        line += ": " + answer.problem;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string verb = argc > 1 ? argv[1] : "";
    if (!(verb == "read" || verb == "erase" || (verb == "write" && argc > 2))) {
        std::fprintf(stderr, "usage: token_vault_probe write TOKEN | read | erase\n");
        return 2;
    }
    const std::string token = argc > 2 ? argv[2] : "";
    QTimer::singleShot(0, [&] { runAndQuit(verb, token); });
    return QCoreApplication::exec();
}
