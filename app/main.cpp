// The app module's entry: the engine calls quillmere_app_main once, on the UI thread, with
// its messenger and the root view to fill.
#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>

#include <quillmere_engine.h>

#include "app/net/http_client_options.h"
#include "app/net/machine_settings.h"
#include "app/notifications/connection_notifier.h"
#include "app/notifications/desktop_notifier.h"
#include "app/probe/bench_probe.h"
#include "app/providers/auth_provider.h"
#include "app/providers/settings_store.h"
#include "app/providers/vpn_provider.h"
#include "app/root/auth_gate.h"
#include "app/root/plugin_registrant.h"
#include "app/root/skyharbor_app.h"
#include "app/root/window_tray.h"
#include "app/secrets/token_vault.h"
#include "app/services/diagnostics_service.h"
#include "app/services/engine_tunnel_channel.h"
#include "app/startup/startup_entry.h"
#include "app/ui/state_scope.h"
#include "app/widgets/common/app_assets.h"
#include "app/widgets/common/app_version.h"

namespace skyharbor {

// Below this the layouts would overlap or clip text.
constexpr int kMinimumWidth = 1024;
constexpr int kMinimumHeight = 640;

// data/fonts: the asset folder's sibling, or beside the executable when none was given.
QString fontsFolder(const QuillmereAppInterface& app) {
    const QString assets = QString::fromUtf8(app.assets_path ? app.assets_path : "");
    if (!assets.isEmpty()) {
        return QDir(assets).absoluteFilePath(QStringLiteral("../fonts"));
    }
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("data/fonts"));
}

// Desktop notifications follow the VPN state of whoever is signed in, while the window is not
// the active one.
void startNotifications(QWidget* root, std::shared_ptr<SettingsStore> settings, AuthGate* gate,
                        const QString& iconFile) {
    auto* notifier = new ConnectionNotifier(
        DesktopNotifier::forThisDesktop(iconFile), std::move(settings),
        [root] { return root->window()->isActiveWindow(); }, gate);
    const auto follow = [gate, notifier] {
        notifier->follow(gate->vpnSubtree() != nullptr
                             ? StateScope::read<VpnProvider>(gate->vpnSubtree())
                             : nullptr);
    };
    QObject::connect(gate, &AuthGate::vpnSubtreeChanged, notifier, follow);
    follow();
}

// "--report FILE": the diagnostics report is written instead of opening the client. An empty
// file name stands for a missing one.
std::optional<QString> reportArgument(const QuillmereAppInterface& app) {
    for (int i = 0; i < app.argc; ++i) {
        if (std::string(app.argv[i]) == "--report") {
            return QString::fromUtf8(i + 1 < app.argc ? app.argv[i + 1] : "");
        }
    }
    return std::nullopt;
}

// What the signed-in client holds, for the report: the connection and the secrets to hide.
DiagnosticsService::LiveState liveState(SkyharborApp* skyharbor) {
    DiagnosticsService::LiveState live{"Not signed in.\n", std::nullopt, {}};
    if (auto* auth = StateScope::read<AuthProvider>(skyharbor); auth && auth->tokens()) {
        live.knownSecrets = {auth->tokens()->accessToken(), auth->tokens()->refreshToken()};
    }
    AuthGate* gate = skyharbor->gate();
    VpnProvider* vpn =
        gate->vpnSubtree() != nullptr ? StateScope::read<VpnProvider>(gate->vpnSubtree()) : nullptr;
    if (vpn == nullptr) {
        return live;
    }
    live.connection = std::string("State: ") + toString(vpn->connectionState()) +
                      "\nHealth: " + toString(vpn->health()) + "\nServer: " +
                      (vpn->selectedServer() ? vpn->selectedServer()->id() : "(none)") +
                      "\nTunnel address: " + vpn->vpnIp().value_or("(none)") +
                      "\nKill switch wanted: " + (vpn->killSwitchEnabled() ? "yes" : "no") + "\n";
    live.errorMessage = vpn->errorMessage();
    return live;
}

// Writes the report and ends the run with 0, or 1 and the reason on the error stream. The event
// loop is Qt's, so Qt ends it (the module is not linked to the engine; the host hands it
// its interface).
void writeReportAndQuit(DiagnosticsService* diagnostics, const QString& path) {
    if (path.isEmpty()) {
        std::fprintf(stderr, "--report needs the name of the file to write\n");
        QTimer::singleShot(0, diagnostics, [] { QCoreApplication::exit(2); });
        return;
    }
    // From the event loop: the host registers its tunnel channel only after main has run.
    QTimer::singleShot(0, diagnostics, [diagnostics, path] {
        QCoro::connect(diagnostics->saveReport(path), diagnostics,
                       [path](const std::optional<std::string>& failure) {
                           if (failure) {
                               std::fprintf(stderr, "%s\n", failure->c_str());
                           } else {
                               std::printf("Diagnostics report written to %s\n",
                                           path.toUtf8().constData());
                           }
                           std::fflush(nullptr);
                           QCoreApplication::exit(failure ? 1 : 0);
                       });
    });
}

// The app's main. "--report FILE" writes the diagnostics report; other arguments are not used.
int main(const QuillmereAppInterface& app) {
    // The engine made the application object; without it there is nothing to run on.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return 1;
    }
    auto* root = static_cast<QWidget*>(app.root_view);
    if (root == nullptr || root->layout() == nullptr) {
        return 1;
    }
    root->setMinimumSize(kMinimumWidth, kMinimumHeight);
    BenchProbe::installIfRequested(VpnProvider::PollingIntervals{}.stats);
    // First, so the report holds the run's log from its start.
    auto* diagnostics =
        new DiagnosticsService(kAppVersion, SettingsStore::defaultFilePath(),
                               QString::fromUtf8(QUILLMERE_MACHINE_SETTINGS_FILE), root);
    const auto tunnel = std::make_shared<EngineTunnelChannel>(app.messenger, app.messenger_api);
    diagnostics->setTunnelChannel(tunnel);
    if (const std::optional<QString> report = reportArgument(app)) {
        writeReportAndQuit(diagnostics, *report);
        return 0;
    }
    const QString assets = QString::fromUtf8(app.assets_path != nullptr ? app.assets_path : "");
    auto settings = std::make_shared<SettingsStore>(SettingsStore::defaultFilePath(),
                                                    StartupEntry::forCurrentUser());
    SkyharborApp::Dependencies dependencies{
        HttpClientOptions::fromMachineAndEnvironment(
            MachineSettings::load(QUILLMERE_MACHINE_SETTINGS_FILE)),
        tunnel, assets, settings, TokenVault::forCurrentUser()};
    auto* skyharbor = new SkyharborApp(std::move(dependencies), root);
    StateScope::provide(skyharbor, *diagnostics);
    diagnostics->setLiveStateSource([skyharbor] { return liveState(skyharbor); });
    root->layout()->addWidget(skyharbor);
    // The logo the sign-in screen shows: decoded once for both.
    const AppAssets* images = StateScope::read<AppAssets>(skyharbor);
    new WindowTray(root, settings, skyharbor->gate(),
                   images != nullptr ? QIcon(images->logo()) : QIcon(), skyharbor);
    startNotifications(root, settings, skyharbor->gate(),
                       QDir(assets).filePath(QLatin1StringView(AppAssets::kLogoPath)));
    return 0;
}

}  // namespace skyharbor

extern "C" QUILLMERE_APP_EXPORT int quillmere_app_main(const QuillmereAppInterface* app) {
    if (app == nullptr) {
        return 1;
    }
    // The engine's plugin step comes before main.
    PluginRegistrant::registerAll(PluginRegistrant::appPlugins(skyharbor::fontsFolder(*app)));
    return skyharbor::main(*app);
}
