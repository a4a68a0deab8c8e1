// Renders the login screen (empty, typed in, and with a long error), the connection orb in
// each of its five states, and the loading and signed-in screens in each of theirs to PNG files:
//   quillmere-screenshots <output-folder> [<data-folder>]
// The data folder (fonts/, assets/) defaults to the build's. Exit code 0 when every file was
// written. Only loopback is contacted (a closed port, for the connection-error text).

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QTcpServer>
#include <QTest>

#include <QCoro/QCoroTask>

#include "app/models/vpn_connection_state.h"
#include "app/providers/auth_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/screens/login_screen.h"
#include "app/secrets/token_vault.h"
#include "app/services/auth_service.h"
#include "app/theme/app_fonts.h"
#include "app/theme/app_theme.h"
#include "app/ui/state_scope.h"
#include "app/ui/text_field.h"
#include "app/widgets/common/app_assets.h"
#include "app/widgets/home/orb/connection_orb.h"
#include "client_screens.h"
#include "qpa_platform_choice.h"
#include "screenshot_file.h"

namespace {

// A port on loopback that nothing listens on.
quint16 closedLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A secret store for the pictures: empty, and failing once told to.
class PictureVault : public TokenVault {
public:
    bool fails = false;

    QCoro::Task<Answer> read() override { co_return answer(); }
    QCoro::Task<Answer> write(std::string) override { co_return answer(); }
    QCoro::Task<Answer> erase() override { co_return answer(); }

private:
    Answer answer() const {
        return fails ? Answer{Status::unavailable, {}, "no Secret Service"}
                     : Answer{Status::notFound, {}, {}};
    }
};

// The sign-in objects of the app root, for a backend that cannot be reached.
struct SignIn {
    explicit SignIn(const HttpClientOptions& options)
        : repository(options), service(repository), provider(service) {
        repository.setVault(vault, false);
    }
    std::shared_ptr<PictureVault> vault = std::make_shared<PictureVault>();
    AuthRepository repository;
    AuthService service;
    AuthProvider provider;
};

bool renderLogin(const QDir& out, AppAssets& assets) {
    HttpClientOptions options;
    options.baseUrl = "https://127.0.0.1:" + std::to_string(closedLoopbackPort());
    SignIn signIn(options);
    bool ok = true;
    for (const bool withError : {false, true}) {
        if (withError) {
            // The task itself, not a capturing coroutine lambda: a temporary lambda's captures
            // are gone by the time the coroutine resumes.
            const QCoro::Task<bool> login =
                signIn.provider.login("alice@quillmere.test", "password");
            if (!waitFor([&] { return login.isReady(); })) {
                std::fprintf(stderr, "the sign-in against a closed port did not end\n");
                return false;
            }
        }
        QWidget root;
        root.resize(kWindow);
        StateScope::provide(&root, signIn.provider);
        StateScope::provide(&root, assets);
        auto* screen = new LoginScreen(&root);
        screen->resize(kWindow);
        ok = saveScreenshot(root, out, withError ? "login-error.png" : "login.png") && ok;
        if (!withError) {
            // Typed in, with the focus in the password field: floating labels, focused outline.
            screen->emailField()->setText(QStringLiteral("alice@quillmere.test"));
            screen->passwordField()->setText(QStringLiteral("correct horse"));
            root.activateWindow();
            screen->passwordField()->setFocus(Qt::MouseFocusReason);
            QTest::qWait(TextField::kLabelMoveMs + 100);
            ok = saveScreenshot(root, out, "login-typing.png") && ok;
        }
    }
    // "Stay signed in" ticked on a machine without a usable secret store.
    SignIn noStore(options);
    noStore.vault->fails = true;
    QWidget root;
    root.resize(kWindow);
    StateScope::provide(&root, noStore.provider);
    StateScope::provide(&root, assets);
    auto* screen = new LoginScreen(&root);
    screen->resize(kWindow);
    const QCoro::Task<> stay = noStore.provider.setStaySignedIn(true);
    if (!waitFor([&] { return stay.isReady(); })) {
        std::fprintf(stderr, "the secret store did not answer\n");
        return false;
    }
    return saveScreenshot(root, out, "login-stay-signed-in-unavailable.png") && ok;
}

bool renderOrbs(const QDir& out) {
    const struct {
        VpnConnectionState state;
        const char* name;
    } states[] = {
        {VpnConnectionState::disconnected, "orb-disconnected.png"},
        {VpnConnectionState::connecting, "orb-connecting.png"},
        {VpnConnectionState::connected, "orb-connected.png"},
        {VpnConnectionState::disconnecting, "orb-disconnecting.png"},
        {VpnConnectionState::error, "orb-error.png"},
    };
    bool ok = true;
    for (const auto& entry : states) {
        // Phase 0.25: full size, and while busy the arc over angles 0 to 120 degrees.
        std::chrono::nanoseconds now{0};
        QWidget backdrop;
        QPalette palette = backdrop.palette();
        palette.setColor(QPalette::Window, AppTheme::darkTheme().scaffoldBackground());
        backdrop.setPalette(palette);
        backdrop.setAutoFillBackground(true);
        auto* orb = new ConnectionOrb(&backdrop);
        orb->animation().setClock([&now] { return now; });
        orb->setState(entry.state);
        backdrop.resize(orb->sizeHint());
        orb->resize(orb->sizeHint());
        backdrop.show();
        now = std::chrono::milliseconds(750);
        orb->animation().setWantsFrames(false);
        ok = saveScreenshot(backdrop, out, entry.name) && ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    quillmere::engine::QpaPlatformChoice::applyToEnvironment();
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: quillmere-screenshots <output-folder> [<data-folder>]\n");
        return 2;
    }
    const QDir dataFolder(arguments.size() > 2 ? arguments[2]
                                               : QStringLiteral(QUILLMERE_DEFAULT_DATA_DIR));
    const AppFonts::Result fonts = AppFonts::registerFrom(dataFolder.filePath("fonts"));
    if (!fonts.ok()) {
        std::fprintf(stderr, "fonts missing in %s\n", qPrintable(dataFolder.filePath("fonts")));
        return 1;
    }
    const QDir out(arguments[1]);
    if (!QDir().mkpath(out.absolutePath())) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(out.absolutePath()));
        return 1;
    }
    AppAssets assets(dataFolder.filePath("assets"));
    const bool ok = renderLogin(out, assets) && renderOrbs(out) && renderClientScreens(out, assets);
    return ok ? 0 : 1;
}
