/*
 * Runs sign-in, sign-out and session restore as coroutines over AuthService and keeps their
 * outcome for observers. Each operation changes the members, awaits the service, checks that the
 * provider still exists, stores the result and calls notify() last, so that observers see a
 * finished state. A failed login arrives as a stored exception, which _describeLoginFailure sorts
 * by type into a log record and a text for the user. Trouble with the secret store is collected
 * separately by takeSecretStoreProblem.
 */
#include "app/providers/auth_provider.h"

#include <typeinfo>
#include <utility>

#include <QPointer>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include <quillmere/contract/log_text.h>

#include "app/async/settled.h"
#include "app/log/log_categories.h"
#include "app/models/app_error.h"
#include "app/models/argument_error.h"
#include "app/models/format_error.h"
#include "app/models/json_text.h"
#include "app/models/type_error.h"
#include "app/net/http_client.h"
#include "app/net/http_failure.h"
#include "app/services/auth_service.h"

namespace {

using quillmere::contract::EscapeForLog;

// Stands in for any absent value, in the log record as well as in the texts shown to the user.
constexpr const char* kNull = "null";

std::string orNull(const std::optional<std::string>& text) {
    return text.value_or(kNull);
}

// typeid on a reference to a polymorphic object gives the type actually thrown, not
// std::exception. Where the C++ ABI header exists the name is made readable; if that fails, the
// raw name is returned.
std::string typeNameOf(const std::exception& error) {
    const char* mangled = typeid(error).name();
#if __has_include(<cxxabi.h>)
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr) {
        // __cxa_demangle allocates its result with malloc, so it is copied first and then released
        // with free.
        std::string name(demangled);
        std::free(demangled);
        return name;
    }
#endif
    return mangled;
}

}  // namespace

AuthProvider::AuthProvider(AuthService& service, QObject* parent)
    : QObject(parent), _service(service) {}

QCoro::Task<bool> AuthProvider::login(std::string email, std::string password) {
    // Becomes null if the provider is destroyed while the coroutine is suspended. After a co_await
    // no member may be touched until it has been checked; the other operations follow the same
    // rule.
    const QPointer<AuthProvider> alive(this);
    _isLoading = true;
    _errorMessage.reset();
    // Sent before the await, so observers see the loading state and the old error gone while the
    // request runs.
    notify();
    // Has to come before the next statement, which moves email away.
    logAuth("[AuthProvider] login() called with email: " + EscapeForLog(email));
    const auto tokens = co_await settled(_service.login(std::move(email), std::move(password)));
    // The result is a local of the coroutine, so the caller can still be told how the login went
    // without touching the provider.
    if (!alive) {
        co_return !tokens.failed();
    }
    // A failed login changes only the error and the loading flag; tokens and client from an
    // earlier sign-in stay as they were.
    if (tokens.failed()) {
        _errorMessage = _describeLoginFailure(tokens.failure);
        _isLoading = false;
        notify();
        co_return false;
    }
    // Tokens and client are both set before notify(), so an observer that sees isAuthenticated()
    // turn true does not meet the previous client.
    _tokens = *tokens.value;
    _authenticatedClient = _service.createAuthenticatedClient(*tokens.value);
    _isLoading = false;
    // Taken before notify(), so that one changed() announces the sign-in and any store problem
    // together.
    takeSecretStoreProblem();
    logAuth("[AuthProvider] login successful!");
    notify();
    co_return true;
}

QCoro::Task<> AuthProvider::logout() {
    const QPointer<AuthProvider> alive(this);
    co_await _service.logout();
    if (!alive) {
        co_return;
    }
    // The state is cleared only once the service has finished; until then isAuthenticated() still
    // answers as before.
    _tokens.reset();
    _authenticatedClient.reset();
    _errorMessage.reset();
    notify();
}

QCoro::Task<> AuthProvider::tryRestoreSession() {
    const QPointer<AuthProvider> alive(this);
    _isLoading = true;
    notify();
    const auto restored = co_await settled(_service.tryRestoreSession());
    if (!alive) {
        co_return;
    }
    // A failed restore is logged but does not set _errorMessage, so the user simply finds
    // themselves signed out.
    if (restored.failed()) {
        logAuth("[AuthProvider] tryRestoreSession error: " +
                EscapeForLog(AppError::textOf(restored.failure)));
        _tokens.reset();
    } else {
        // The restored value is itself optional: empty means there was no session to restore,
        // which is not a failure, and then no client is created.
        _tokens = *restored.value;
        if (_tokens) {
            _authenticatedClient = _service.createAuthenticatedClient(*_tokens);
        }
    }
    _isLoading = false;
    takeSecretStoreProblem();
    notify();
}

bool AuthProvider::staySignedInOffered() const {
    return _service.staySignedInOffered();
}

bool AuthProvider::staySignedIn() const {
    return _service.staySignedIn();
}

QCoro::Task<> AuthProvider::setStaySignedIn(bool on) {
    const QPointer<AuthProvider> alive(this);
    // Asked again by the user: a new failure is told again.
    _storeProblemSeen = false;
    _staySignedInProblem.reset();
    // Started first: it takes the new choice at once, so the box shows it from here on.
    QCoro::Task<> storing = _service.setStaySignedIn(on);
    notify();
    co_await std::move(storing);
    if (!alive) {
        co_return;
    }
    takeSecretStoreProblem();
    notify();
}

void AuthProvider::takeSecretStoreProblem() {
    // The problem is told once: if login has already reported it, a later call changes nothing
    // until setStaySignedIn clears the flag. Callers run this before notify(), as it does not
    // announce the change itself.
    if (_storeProblemSeen || !_service.secretStoreProblem()) {
        return;
    }
    _storeProblemSeen = true;
    // Only the presence of a problem counts here; the user gets this fixed text, not the service's
    // own.
    _staySignedInProblem = std::string(kCannotStaySignedIn);
}

void AuthProvider::notify() {
    emit changed();
}

std::string AuthProvider::_describeLoginFailure(const std::exception_ptr& failure) {
    try {
        // Rethrown so that the catch clauses can sort the failure by type. The first clause that
        // fits wins, so a type has to stand above any base class it has. The final catch (...)
        // takes whatever is not a std::exception, so that login still gets a text.
        std::rethrow_exception(failure);
    } catch (const HttpFailure& error) {
        logAuth(_httpFailureRecord(error));
        return _describeHttpFailure(error);
    } catch (const ArgumentError& error) {
        logAuth("[AuthProvider] ArgumentError: " + EscapeForLog(error.message()));
        return error.message();
    } catch (const TypeError& error) {
        logAuth("[AuthProvider] TypeError (likely JSON parsing): " + EscapeForLog(error.text()));
        return "Unexpected server response format.\nTypeError: " + error.text();
    } catch (const FormatError& error) {
        logAuth("[AuthProvider] FormatException: " + EscapeForLog(error.text()));
        return "Invalid response format from server.\nFormatException: " + error.text();
    } catch (const AppError& error) {
        logAuth("[AuthProvider] UNEXPECTED ERROR during login:\n  runtimeType: " +
                error.typeName() + "\n  error: " + EscapeForLog(error.text()));
        return error.typeName() + ": " + error.text();
    } catch (const std::exception& error) {
        const std::string type = typeNameOf(error);
        logAuth("[AuthProvider] UNEXPECTED ERROR during login:\n  runtimeType: " + type +
                "\n  error: " + EscapeForLog(error.what()));
        return type + ": " + error.what();
    } catch (...) {
        logAuth(
            "[AuthProvider] UNEXPECTED ERROR during login:\n  runtimeType: unknown\n  error: "
            "unknown failure");
        return "unknown: unknown failure";
    }
}

std::string AuthProvider::_describeHttpFailure(const HttpFailure& failure) {
    switch (failure.kind()) {
        case HttpFailureKind::connectionTimeout:
        case HttpFailureKind::sendTimeout:
        case HttpFailureKind::receiveTimeout:
            return "Connection timed out. Check your internet connection.";
        case HttpFailureKind::badCertificate:
            return "Connection failed: " + orNull(failure.clientMessage());
        // The server did answer, so the text is chosen from the status code below; the other kinds
        // return at once.
        case HttpFailureKind::badResponse:
            break;
        case HttpFailureKind::cancelled:
            return "Request was cancelled";
        case HttpFailureKind::connectionError:
            return "Cannot reach server. Check your internet or firewall settings.\nURL: " +
                   failure.request().url() + "\nError: " + orNull(failure.cause());
        case HttpFailureKind::unknown:
            return "Connection failed: " + orNull(failure.clientMessage());
    }
    // Without a status code 0 is used, which passes the comparisons with 401, 403 and 404 and ends
    // in the branch below 500.
    const int status = failure.statusCode().value_or(0);
    if (status == 401) {
        return "Invalid email or password";
    }
    if (status == 403) {
        return "Access denied (403)";
    }
    if (status == 404) {
        return "Login endpoint not found (404). API URL may be wrong.";
    }
    // Here the body is part of the message: a 422 reads "Server returned error 422: " and the
    // body, while a 503 gives only "Server error (503). Please try again later."
    if (status < 500) {
        const std::string body =
            failure.response() ? JsonText::logText(failure.response()->data) : kNull;
        return "Server returned error " + std::to_string(status) + ": " + body;
    }
    return "Server error (" + std::to_string(status) + "). Please try again later.";
}

std::string AuthProvider::_httpFailureRecord(const HttpFailure& failure) {
    const auto& response = failure.response();
    // Without a response both fields read "null", so the record has the same lines for every kind
    // of failure.
    const std::string status = response ? std::to_string(response->statusCode) : kNull;
    const std::string data = response ? JsonText::logText(response->data) : kNull;
    return "[AuthProvider] " + failure.typeName() +
           " during login:\n  type: " + httpFailureKindName(failure.kind()) +
           "\n  message: " + EscapeForLog(orNull(failure.clientMessage())) +
           "\n  statusCode: " + status + "\n  responseData: " + EscapeForLog(data) +
           "\n  requestUrl: " + EscapeForLog(failure.request().url()) +
           "\n  error: " + EscapeForLog(orNull(failure.cause()));
}
