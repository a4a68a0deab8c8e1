/*
 * Runs the development server, or prints a users file entry for a password read from standard
 * input. Startup goes in a fixed order: signals are blocked, TLS material, control token and
 * WireGuard peer are prepared, then the server is built, bound and announced. After that the main
 * thread stays in listen while a second thread waits for a stop signal and asks the server to
 * stop. Failures end in a message on standard error and exit code 1, a bad command line in exit
 * code 2.
 */
#include "api_server.h"
#include "command_line.h"
#include "password_hash.h"
#include "ready_file.h"
#include "server_catalogue.h"
#include "tls_material.h"
#include "user_store.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace qd = quillmere::devbackend;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr auto kStopRetry = std::chrono::milliseconds(20);

int printHashEntry(const std::string& email) {
    std::string password;
    if (!std::getline(std::cin, password) || password.empty()) {
        std::cerr << "quillmere-devbackend: no password on standard input\n";
        return kExitFailure;
    }
    // getline removes only the line feed. A line ending in CR LF would leave "abc\r", whose hash
    // does not match the password "abc".
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    nlohmann::ordered_json entry = {{"email", email}};
    // update adds salt, iterations and hash after the e-mail, and ordered_json prints them in that
    // order.
    entry.update(qd::PasswordHash::create(password).toJson());
    std::cout << entry.dump(2) << std::endl;
    return 0;
}

std::string listenUrl(const std::string& host, int port) {
    const bool ipv6 = host.find(':') != std::string::npos;
    return "https://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

qd::UserStore loadUsers(const qd::DevbackendOptions& options) {
    qd::UserStore users = qd::UserStore::fromFile(options.usersFile);
    // Passwords from the command line are hashed at each start with the full default iteration
    // count, so every extra user adds to the startup time.
    for (const auto& [email, password] : options.extraUsers) {
        users.add(email, qd::PasswordHash::create(password));
    }
    return users;
}

int serve(const qd::DevbackendOptions& options) {
    // Writes to a connection the peer has closed must fail, not end the process.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Not a stop request from outside: serve sends it to the waiter itself once listen has
    // returned.
    sigaddset(&stopSignals, SIGUSR1);
    // Blocked before any thread starts, so only the waiter below receives them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const qd::TlsMaterial tls = qd::TlsMaterial::prepare(options.stateDir);
    qd::ApiServerSettings settings{options.accessTtl,    options.sessionShape,  std::nullopt,
                                   options.endpointHost, options.wireguardPort, options.dns,
                                   options.allowedIps,   std::nullopt};
    if (options.enableControl) {
        settings.control = qd::ControlToken::issue(options.stateDir);
    }
    // Has to happen before the server is built, as the peer reaches it through settings.
    if (!options.peerInterface.empty()) {
        auto attached = qd::WireGuardPeer::attach(options.peerInterface, options.peerNetns,
                                                  qd::WireGuardPeer::systemRunner());
        if (!attached.peer) {
            std::cerr << "quillmere-devbackend: " << attached.error << "\n";
            return kExitFailure;
        }
        settings.peer = std::move(attached.peer);
        std::cout << "VPN server: WireGuard interface " << options.peerInterface
                  << (options.peerNetns.empty() ? "" : " in network namespace " + options.peerNetns)
                  << ", public key " << settings.peer->publicKey() << std::endl;
    }
    qd::ApiServer server(tls, loadUsers(options),
                         qd::ServerCatalogue::fromFile(options.serversFile), settings);
    if (!server.valid()) {
        std::cerr << "quillmere-devbackend: cannot load the server certificate\n";
        return kExitFailure;
    }
    // The address announced below uses the port returned here, not the one asked for.
    const int port = server.bind(options.host, options.port);
    if (port <= 0) {
        std::cerr << "quillmere-devbackend: cannot listen on " << options.host << " port "
                  << options.port << "\n";
        return kExitFailure;
    }
    std::cout << "CA certificate: " << tls.caCertFile().string() << std::endl;
    const std::string url = listenUrl(options.host, port);
    std::cout << "Listening on " << url << std::endl;
    std::string readyError;
    // Written after bind, when the final port is known. This is the last early return before the
    // waiter exists; leaving the function with a thread not yet joined would end the process
    // through std::terminate.
    if (!options.readyFile.empty() && !qd::ReadyFile::write(options.readyFile, url, readyError)) {
        std::cerr << "quillmere-devbackend: " << readyError << "\n";
        return kExitFailure;
    }

    // A stop signal can come before listen() is running, when stop() has nothing to stop
    // yet; the waiter keeps asking until listen() has returned.
    std::atomic<bool> finished = false;
    // The references to server and finished stay valid because serve joins the thread before it
    // returns.
    std::thread waiter([&server, &finished, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        while (!finished) {
            server.stop();
            std::this_thread::sleep_for(kStopRetry);
        }
    });
    const bool served = server.listen();
    // Set before the signal is sent. If listen ended by itself, the waiter is still in sigwait;
    // the signal wakes it, and it finds finished true and leaves without calling stop. If a stop
    // signal woke it earlier, the extra SIGUSR1 stays blocked and has no effect.
    finished = true;
    pthread_kill(waiter.native_handle(), SIGUSR1);
    waiter.join();
    return served ? 0 : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = qd::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::cerr << "quillmere-devbackend: " << parsed.error << "\n" << qd::CommandLine::usage();
        return kExitUsage;
    }
    const qd::DevbackendOptions& options = *parsed.options;
    if (options.help) {
        std::cout << qd::CommandLine::usage();
        return 0;
    }
    // Helpers report trouble such as a token that cannot be stored by throwing; caught here, it
    // becomes one line and exit code 1.
    try {
        if (options.hashPassword) {
            return printHashEntry(options.hashEmail);
        }
        return serve(options);
    } catch (const std::exception& e) {
        std::cerr << "quillmere-devbackend: " << e.what() << "\n";
        return kExitFailure;
    }
}
