/*
 * Builds the root widget: window title, locale, the lazily made objects for the widgets below, and
 * the AuthGate that fills it. The gate's lookup of AuthProvider sets off a chain in which the
 * provider asks for AuthService and that asks for AuthRepository. The root paints its own
 * background.
 */
#include "app/root/skyharbor_app.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/providers/auth_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/root/auth_gate.h"
#include "app/services/auth_service.h"
#include "app/theme/app_theme.h"
#include "app/ui/state_scope.h"
#include "app/widgets/common/app_assets.h"

SkyharborApp::SkyharborApp(Dependencies dependencies, QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromLatin1(kTitle));
    setLocale(supportedLocale());
    // setLocale covers this widget and its children; the default covers QLocale objects made
    // without arguments elsewhere in the program.
    QLocale::setDefault(supportedLocale());
    setAutoFillBackground(false);

    StateScope::provideLazy<AppAssets>(
        this, [folder = dependencies.assetsFolder] { return std::make_unique<AppAssets>(folder); });
    // Must come before the gate is made, because AuthGate looks up AuthProvider in its
    // constructor.
    provideAuthObjects(std::move(dependencies.clientOptions));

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

void SkyharborApp::provideAuthObjects(HttpClientOptions clientOptions) {
    // The factory runs later, on the first lookup, so it owns its copy of the options.
    StateScope::provideLazy<AuthRepository>(this, [clientOptions = std::move(clientOptions)] {
        return std::make_unique<AuthRepository>(clientOptions);
    });
    StateScope::provideLazy<AuthService>(this, [this] {
        return std::make_unique<AuthService>(*StateScope::read<AuthRepository>(this));
    });
    // Each object is built on a reference to the one before it, so a lookup here creates the
    // service and the repository first if they do not exist yet.
    StateScope::provideLazy<AuthProvider>(this, [this] {
        auto provider = std::make_unique<AuthProvider>(*StateScope::read<AuthService>(this));
        // Started, not awaited: the gate follows its notifications.
        provider->tryRestoreSession();
        return provider;
    });
}

void SkyharborApp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::darkTheme().scaffoldBackground());
}
