/*
 * Builds the root widget and offers shared objects to the widgets under it through StateScope. The
 * sign-in objects are lazy and chained: the first lookup of the provider also makes the service
 * and the repository it rests on, then starts restoring the session. They are registered before
 * the gate is created, so that the gate and its screens can find them.
 */
#include "app/root/skyharbor_app.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/providers/auth_provider.h"
#include "app/providers/settings_store.h"
#include "app/repositories/auth_repository.h"
#include "app/root/auth_gate.h"
#include "app/services/auth_service.h"
#include "app/theme/app_theme.h"
#include "app/ui/state_scope.h"
#include "app/widgets/common/app_assets.h"

SkyharborApp::SkyharborApp(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), _settings(std::move(dependencies.settings)) {
    setWindowTitle(QString::fromLatin1(kTitle));
    setLocale(supportedLocale());
    // setLocale covers this widget and its children; the default covers QLocale objects made
    // without a widget.
    QLocale::setDefault(supportedLocale());
    // paintEvent fills the whole background itself.
    setAutoFillBackground(false);

    StateScope::provideLazy<AppAssets>(
        this, [folder = dependencies.assetsFolder] { return std::make_unique<AppAssets>(folder); });
    if (_settings) {
        StateScope::provide(this, *_settings);
    }
    provideAuthObjects(std::move(dependencies.clientOptions), std::move(dependencies.vault));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _gate = new AuthGate(std::move(dependencies.tunnel), this);
    layout->addWidget(_gate);
}

SkyharborApp::~SkyharborApp() {
    // The screens go before the sign-in objects they look up.
    delete _gate;
}

void SkyharborApp::provideAuthObjects(HttpClientOptions clientOptions,
                                      std::shared_ptr<TokenVault> vault) {
    // Staying signed in needs both a secret store and a place for the user's choice.
    if (!_settings) {
        vault.reset();
    }
    StateScope::provideLazy<AuthRepository>(
        this, [this, clientOptions = std::move(clientOptions), vault = std::move(vault)] {
            auto repository = std::make_unique<AuthRepository>(clientOptions);
            // The choice is read at the first lookup, not when the factory is registered. Without
            // settings the vault is null and the choice is false.
            repository->setVault(vault, _settings && _settings->staySignedIn());
            return repository;
        });
    StateScope::provideLazy<AuthService>(this, [this] {
        return std::make_unique<AuthService>(*StateScope::read<AuthRepository>(this));
    });
    StateScope::provideLazy<AuthProvider>(this, [this] {
        auto provider = std::make_unique<AuthProvider>(*StateScope::read<AuthService>(this));
        // The user's choice, as the provider last had it (a failed store turns it off).
        if (_settings) {
            // With the settings object as context, the connection ends when either it or the
            // provider is destroyed, so the raw pointers in the lambda are not used after that.
            connect(provider.get(), &AuthProvider::changed, _settings.get(),
                    [settings = _settings.get(), auth = provider.get()] {
                        settings->setStaySignedIn(auth->staySignedIn());
                    });
        }
        // Started, not awaited: the gate follows its notifications.
        provider->tryRestoreSession();
        return provider;
    });
}

void SkyharborApp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::darkTheme().scaffoldBackground());
}
