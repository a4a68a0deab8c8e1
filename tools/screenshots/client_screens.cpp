/*
 * Renders the client's screens to PNG files without a real backend, tunnel or user settings.
 * renderClientScreens() first takes the loading screen, then walks a table of pictures. For each
 * one it builds a SignedInWindow on a CannedBackend, selects the view, runs a scene that brings
 * the app into the wanted state, lets the colours settle and saves the window. The backend's
 * switches are set before the provider exists, and its answers then drive the real provider and
 * widgets. A scene reports whether its state was reached, so a picture of the wrong state is not
 * saved.
 */
#include "client_screens.h"

#include "screenshot_file.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>

#include "app/async/sleep_for.h"
#include "app/models/connection_health.h"
#include "app/providers/settings_store.h"
#include "app/providers/vpn_provider.h"
#include "app/repositories/server_catalogue.h"
#include "app/repositories/session_backend.h"
#include "app/screens/home_screen.h"
#include "app/screens/loading_screen.h"
#include "app/screens/server_list_view.h"
#include "app/screens/settings_view.h"
#include "app/services/diagnostics_service.h"
#include "app/services/sleep_watcher.h"
#include "app/services/tunnel_channel.h"
#include "app/services/vpn_service.h"
#include "app/startup/startup_entry.h"
#include "app/ui/filter_chip.h"
#include "app/ui/state_scope.h"
#include "app/ui/text_field.h"
#include "app/ui/text_label.h"
#include "app/widgets/common/app_assets.h"
#include "app/widgets/home/orb/connection_orb.h"
#include "app/widgets/home/settings/custom_dns_row.h"

namespace {

using namespace std::chrono_literals;
using quillmere::codec::EncodableMap;
using quillmere::codec::EncodableValue;
using quillmere::codec::MethodResponse;
using quillmere::engine::ChannelAnswer;

// Long enough that a held answer never arrives while the picture is taken.
constexpr auto kHeld = 24h;

// The backend and the host in one canned object: a fixed catalogue, a fixed session, a tunnel
// that comes up at once, and switches for the failures and the waits the pictures show.
class CannedBackend : public ServerCatalogue, public SessionBackend, public TunnelChannel {
public:
    // These switches are read when a call arrives. The scenes' configure functions set them before
    // the provider is built.
    bool catalogueFails = false;
    bool tunnelFails = false;
    bool holdEstablish = false;
    bool holdTeardown = false;
    // The tunnel's health the counters tell of.
    ConnectionHealth health = ConnectionHealth::good;
    // The host followed a change of the machine's network, and traffic came back after it.
    bool networkChanged = false;

    QCoro::Task<std::vector<VpnServer>> fetchServers() override {
        co_await sleepFor(0ms);
        // The failure has to end up in the provider's errorMessage(), which SignedInWindow waits
        // for when this switch is on.
        if (catalogueFails) {
            throw std::runtime_error(
                "Connection error: Could not connect to https://api.quillmere.example/servers");
        }
        // Scenes refer to these ids by text, and the search picture to the country names, so a
        // change here can alter or empty other pictures.
        std::vector<VpnServer> servers = {
            {"de-fra-1", "Frankfurt #1", "Germany", 42},
            {"de-ber-1", "Berlin #1", "Germany", 18},
            {"nl-ams-1", "Amsterdam #1", "Netherlands", 27},
            {"fr-par-1", "Paris #1", "France", 55},
            {"gb-lon-1", "London #1", "United Kingdom", 63},
            {"se-sto-1", "Stockholm #1", "Sweden", 12},
            {"ch-zrh-1", "Zurich #1", "Switzerland", 9},
            {"us-nyc-1", "New York #1", "United States", 81},
            {"us-lax-1", "Los Angeles #1", "United States", 38},
            {"ca-tor-1", "Toronto #1", "Canada", 24},
            {"jp-tyo-1", "Tokyo #1", "Japan", 47},
            {"sg-sin-1", "Singapore #1", "Singapore", 33},
            {"is-rey-1", "Reykjavik #1", "Iceland", 76},
        };
        co_return servers;
    }

    // Makes the session from the server id alone, so the same server gives the same session in
    // each run: "de-fra-1" gets "sess-de-fra-1".
    QCoro::Task<VpnConfig> connect(std::string serverId) override {
        co_await sleepFor(0ms);
        co_return VpnConfig::fromJson({{"session_id", "sess-" + serverId},
                                       {"private_key", "cHJpdmF0ZQ=="},
                                       {"server_public_key", "c2VydmVy"},
                                       {"endpoint", serverId + ".vpn.quillmere.example:51820"},
                                       {"address", "10.8.0.7/32"}});
    }

    QCoro::Task<void> disconnect(std::optional<std::string>) override { co_await sleepFor(0ms); }

    // Plays the host side of the tunnel. A held call waits first and only then gives its answer; a
    // failing establish gives an error, a stats request gives counters, and any other method
    // succeeds with no value.
    QCoro::Task<ChannelAnswer> invoke(std::string method, std::optional<EncodableValue>) override {
        const bool hold = (method == "establishTunnel" && holdEstablish) ||
                          (method == "tearDownTunnel" && holdTeardown);
        co_await sleepFor(hold ? std::chrono::milliseconds(kHeld) : 0ms);
        if (method == "establishTunnel" && tunnelFails) {
            co_return ChannelAnswer::of(MethodResponse::error(
                "INSTALL_FAILED",
                "wg-quick up failed (exit 1): RTNETLINK answers: Operation not permitted"));
        }
        if (method == "getTunnelStats") {
            co_return ChannelAnswer::of(MethodResponse::success(counters()));
        }
        co_return ChannelAnswer::of(MethodResponse::success());
    }

    // A live tunnel's last handshake was 12 s ago. Without traffic the bytes sent keep growing
    // and nothing comes in (the pictures replay the answers 3 s apart, so the handshake is put
    // ahead of the wall clock to stay fresh); a server that stopped answering shook hands last
    // more than three minutes ago.
    EncodableMap counters() {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        std::int64_t up = 18'874'368;
        std::int64_t handshake = now - 12;
        switch (health) {
            case ConnectionHealth::good:
                break;
            case ConnectionHealth::noTraffic:
                // The count goes up before it is used, so the first answer already exceeds the
                // base: 18,878,464, then 18,882,560. Bytes received stay level, because
                // _networkAnswers only moves when networkChanged is set.
                up += 4096 * ++_answers;
                handshake = now + 600;
                break;
            case ConnectionHealth::noHandshake:
                // 200 s is past the three minutes, or 180 s, after which the handshake counts as
                // too old.
                handshake = now - 200;
                break;
        }
        EncodableMap map{{"bytesUp", up},
                         {"bytesDown", std::int64_t{254'803'968} + 65'536 * _networkAnswers},
                         {"latestHandshake", handshake}};
        // Counted after the map is filled, so the first answer carries the base value and the next
        // ones grow by 65,536: 254,803,968, then 254,869,504. That growth is the traffic coming
        // back after the change.
        if (networkChanged) {
            ++_networkAnswers;
            map.emplace_back(EncodableValue("networkChanges"), EncodableValue(std::int64_t{1}));
        }
        return map;
    }

private:
    // Stats answers given so far in the no-traffic state; the other states leave it at 0.
    std::int64_t _answers = 0;
    std::int64_t _networkAnswers = 0;
};

// A signed-in window on the canned backend, with its catalogue loaded.
struct SignedInWindow {
    // Builds the window in a fixed order: switches, provider, shared state on root, then the home
    // screen. It returns after waiting for the catalogue or its error, so scenes can select
    // servers at once.
    explicit SignedInWindow(AppAssets& assets, std::function<void(CannedBackend&)> configure = {}) {
        // Runs before the provider is made, so no call can reach the backend with its switches
        // still unset.
        if (configure) {
            configure(*backend);
        }
        // Fast timers, so the counters of the connected pictures arrive at once.
        provider =
            std::make_unique<VpnProvider>(std::make_shared<VpnService>(backend, backend, backend),
                                          VpnProvider::PollingIntervals{50ms, 50ms});
        root.resize(kWindow);
        // The shared state is attached to root before HomeScreen is built beneath it, so the
        // screen can find it from its constructor on.
        StateScope::provide(&root, assets);
        StateScope::provide(&root, *provider);
        StateScope::provide(&root, settings);
        diagnostics.setTools({}, {});
        StateScope::provide(&root, diagnostics);
        home = new HomeScreen(&root);
        home->resize(kWindow);
        root.show();
        // The end of loading is not enough by itself. The wait also asks for the outcome the
        // switch calls for: an error when the catalogue fails, otherwise no error and at least one
        // server.
        waitFor([&] {
            return !provider->isLoadingServers() &&
                   provider->errorMessage().has_value() == backend->catalogueFails &&
                   (backend->catalogueFails || !provider->servers().empty());
        });
        // The orb as it is at phase 0.25 of its cycle, still.
        if (auto* orb = home->findChild<ConnectionOrb*>()) {
            // A clock that stands at 750 ms gives each run the same orb; a live one would make the
            // picture depend on timing.
            orb->animation().setClock([] { return std::chrono::nanoseconds(750ms); });
            orb->animation().setWantsFrames(false);
        }
    }

    ~SignedInWindow() {
        // The screen goes before the provider is disposed, so it is not there to react to the
        // shutdown. Deleting a child also takes it off root's list, so root does not delete it
        // again.
        delete home;
        provider->dispose();
    }

    // Members are destroyed from the bottom up, so the order matters: root goes before the
    // diagnostics, provider and settings attached to it, and the settings go before the folder
    // that holds their file.
    std::shared_ptr<CannedBackend> backend = std::make_shared<CannedBackend>();
    // The user's settings as a first run has them, in a file of the picture's own.
    QTemporaryDir settingsFolder;
    SettingsStore settings{settingsFolder.filePath(QStringLiteral("quillmere.ini")), nullptr};
    std::unique_ptr<VpnProvider> provider;
    DiagnosticsService diagnostics{"v1.2.0", QString(), QString()};
    QWidget root;
    HomeScreen* home = nullptr;
};

using Scene = std::function<bool(SignedInWindow&)>;

// Selects the server with this id from the loaded catalogue. An id that is not in it leaves the
// selection as it was, without an error.
void selectById(SignedInWindow& window, const std::string& id) {
    for (const VpnServer& server : window.provider->servers()) {
        if (server.id() == id) {
            window.provider->selectServer(server);
        }
    }
}

// The settings after a report was saved (to a fixed name, so the picture does not change).
bool saveReport(SignedInWindow& window) {
    auto* view = window.home->findChild<SettingsView*>();
    if (view == nullptr) {
        return false;
    }
    const QString path =
        QDir::temp().filePath(QStringLiteral("quillmere-report-20270102-0905.txt"));
    view->saveReportTo(path);
    waitFor([&] { return view->reportStatus()->text().startsWith(QStringLiteral("Saved")); });
    // The file is only needed to bring up the status text, so it is removed before the picture is
    // taken.
    QFile::remove(path);
    // The text is read again for the result, so a wait that ran out makes the scene fail.
    return view->reportStatus()->text().startsWith(QStringLiteral("Saved"));
}

// Stores the servers, turns the setting on and only then passes the result to the provider,
// because customDnsInForce() is read once here and later changes to the settings would not reach
// the provider by this path.
void useCustomDns(SignedInWindow& window) {
    window.settings.setCustomDnsServers("10.64.0.53, fd64::53");
    window.settings.setCustomDnsEnabled(true);
    // As the signed-in app's settings link hands it over.
    window.provider->setCustomDns(window.settings.customDnsInForce());
}

// The settings scrolled down to the custom DNS row; with a text the user just entered when one
// is given.
Scene customDnsSettings(const char* typed) {
    // Only the pointer is captured, not the text, so callers must pass a string that lives as long
    // as the scene, such as a literal.
    return [typed](SignedInWindow& window) {
        useCustomDns(window);
        auto* view = window.home->findChild<SettingsView*>();
        if (view == nullptr) {
            return false;
        }
        CustomDnsRow* row = view->customDnsRow();
        if (typed != nullptr) {
            // setText() does not send editingFinished, so the signal is sent by hand, as if the
            // user had left the field.
            row->field()->lineEdit()->setText(QString::fromUtf8(typed));
            emit row->field()->lineEdit()->editingFinished();
        }
        view->scrollArea()->ensureWidgetVisible(row, 0, 16);
        // With a typed text the scene succeeds only if the row shows an error, so the text must be
        // one the row refuses, such as a host name among the addresses.
        return typed == nullptr || row->hasError();
    };
}

// Connects and waits until bytes received have arrived too, since the connected state alone could
// still show empty counters.
bool connectNow(SignedInWindow& window) {
    window.provider->connect();
    return waitFor([&] {
        return window.provider->connectionState() == VpnConnectionState::connected &&
               window.provider->stats().bytesDown() > 0;
    });
}

// Connected, then polled until the health shows; the samples are stamped 3 s apart, as the
// app's own poll spaces them.
Scene unhealthy(ConnectionHealth health) {
    return [health](SignedInWindow& window) {
        // Shared, because std::function may copy the lambda and each copy has to continue from the
        // same time. Each reading moves 3 s on, so ten readings cover 30 s of samples while real
        // time hardly passes.
        auto stamp = std::make_shared<VpnProvider::Clock::time_point>(VpnProvider::Clock::now());
        // Set before connecting, so the first sample already uses this clock and no real time
        // mixes in.
        window.provider->setSampleClock([stamp] { return *stamp += 3s; });
        return connectNow(window) && waitFor([&] { return window.provider->health() == health; });
    };
}

// One row of the picture table: the output name, the view to open, the backend switches and the
// scene. An empty configure leaves the backend healthy; the scene must be set, as it is called
// without a check.
struct Picture {
    const char* file;
    HomeScreen::View view;
    std::function<void(CannedBackend&)> configure;
    Scene scene;
};

}  // namespace

// Goes on after a failure, so one run renders as many pictures as it can; the result is true only
// if all of them were set up and saved.
bool renderClientScreens(const QDir& out, AppAssets& assets) {
    bool ok = true;
    {
        // In a block of its own, so the loading window is gone before the signed-in ones appear.
        QWidget root;
        root.resize(kWindow);
        auto* loading = new LoadingScreen(&root);
        loading->resize(kWindow);
        // The spinner starts as a dot and has drawn most of its arc 0.6 s later.
        root.show();
        const QDeadlineTimer spun(600ms);
        // Used as a plain delay that keeps the event loop running, which the spinner needs to
        // move.
        waitFor([&spun] { return spun.hasExpired(); });
        // The save stands before ok in the condition, so it still runs when an earlier step has
        // failed.
        ok = saveScreenshot(root, out, "loading.png") && ok;
    }

    // Makes a scene that selects one server. It captures the id's pointer, which is fine for the
    // literals used in the table.
    const auto select = [](const char* id) {
        return [id](SignedInWindow& window) {
            selectById(window, id);
            return true;
        };
    };
    const std::vector<Picture> pictures = {
        {"dashboard-disconnected.png",
         HomeScreen::View::dashboard,
         {},
         [](SignedInWindow&) { return true; }},
        {"dashboard-lockdown.png",
         HomeScreen::View::dashboard,
         {},
         [](SignedInWindow& window) {
             window.settings.setValue(SettingsStore::Switch::alwaysRequireVpn, true);
             // The provider is told directly, because no settings link runs here to pass the
             // stored switch on.
             window.provider->setLockdown(true);
             return window.provider->blockedByLockdown();
         }},
        {"dashboard-connecting.png", HomeScreen::View::dashboard,
         [](CannedBackend& backend) { backend.holdEstablish = true; },
         [](SignedInWindow& window) {
             window.provider->connect();
             // Checked without a wait: connect() must enter this state before it returns, and the
             // held answer then keeps it there for the picture.
             return window.provider->connectionState() == VpnConnectionState::connecting;
         }},
        {"dashboard-connected.png", HomeScreen::View::dashboard, {}, connectNow},
        {"dashboard-disconnecting.png", HomeScreen::View::dashboard,
         [](CannedBackend& backend) { backend.holdTeardown = true; },
         [](SignedInWindow& window) {
             if (!connectNow(window)) {
                 return false;
             }
             // The connection has to be up first; the held teardown then keeps the state at
             // disconnecting.
             window.provider->disconnect();
             return window.provider->connectionState() == VpnConnectionState::disconnecting;
         }},
        {"dashboard-error.png", HomeScreen::View::dashboard,
         [](CannedBackend& backend) { backend.tunnelFails = true; },
         [](SignedInWindow& window) {
             window.provider->connect();
             // The refusal arrives through the event loop, so this state is waited for, unlike the
             // connecting one.
             return waitFor(
                 [&] { return window.provider->connectionState() == VpnConnectionState::error; });
         }},
        {"dashboard-no-traffic.png", HomeScreen::View::dashboard,
         [](CannedBackend& backend) { backend.health = ConnectionHealth::noTraffic; },
         unhealthy(ConnectionHealth::noTraffic)},
        {"dashboard-no-handshake.png", HomeScreen::View::dashboard,
         [](CannedBackend& backend) { backend.health = ConnectionHealth::noHandshake; },
         unhealthy(ConnectionHealth::noHandshake)},
        {"dashboard-after-resume.png",
         HomeScreen::View::dashboard,
         {},
         [](SignedInWindow& window) {
             if (!connectNow(window)) {
                 return false;
             }
             auto* watcher = new SleepWatcher(window.provider.get());
             window.provider->watchSleep(*watcher);
             // Sleep and wake are played by sending the watcher's signals in their real order,
             // with the tunnel already up; the scene then waits for the provider's report.
             emit watcher->aboutToSleep();
             emit watcher->resumed();
             return waitFor([&] { return window.provider->resumeReport().has_value(); });
         }},
        {"dashboard-network-changed.png", HomeScreen::View::dashboard,
         [](CannedBackend& backend) { backend.networkChanged = true; },
         [](SignedInWindow& window) {
             return connectNow(window) && waitFor([&] {
                        // Compares the exact wording, so a change to the provider's message makes
                        // this scene fail until the text here follows.
                        return window.provider->networkReport() ==
                               "Network changed: tunnel re-established";
                    });
         }},
        {"servers.png", HomeScreen::View::servers, {}, select("se-sto-1")},
        {"servers-search.png",
         HomeScreen::View::servers,
         {},
         [](SignedInWindow& window) {
             auto* view =
                 static_cast<ServerListView*>(window.home->view(HomeScreen::View::servers));
             // Part of two country names in the canned catalogue, shared by three servers: London,
             // New York and Los Angeles.
             view->searchField()->lineEdit()->setText(QStringLiteral("united"));
             return true;
         }},
        {"servers-favourites.png",
         HomeScreen::View::servers,
         {},
         [](SignedInWindow& window) {
             // The lists overlap on purpose of the picture: se-sto-1 is both recent and a
             // favourite, while nl-ams-1 is recent and also the selected server.
             for (const char* id : {"jp-tyo-1", "se-sto-1", "nl-ams-1"}) {
                 window.settings.addRecentServer(id);
             }
             for (const char* id : {"se-sto-1", "ch-zrh-1", "us-lax-1"}) {
                 window.settings.setFavourite(id, true);
             }
             selectById(window, "nl-ams-1");
             return true;
         }},
        {"servers-favourites-only.png",
         HomeScreen::View::servers,
         {},
         [](SignedInWindow& window) {
             for (const char* id : {"se-sto-1", "ch-zrh-1", "us-lax-1"}) {
                 window.settings.setFavourite(id, true);
             }
             auto* view =
                 static_cast<ServerListView*>(window.home->view(HomeScreen::View::servers));
             // No recent servers are added here, so the three favourites are the only marked
             // entries the filter has to work on.
             view->favouritesFilter()->setChecked(true);
             return true;
         }},
        {"servers-error.png", HomeScreen::View::servers,
         [](CannedBackend& backend) { backend.catalogueFails = true; },
         [](SignedInWindow&) { return true; }},
        {"stats.png", HomeScreen::View::statistics, {}, [](SignedInWindow&) { return true; }},
        {"stats-connected.png", HomeScreen::View::statistics, {}, connectNow},
        {"settings.png", HomeScreen::View::settings, {}, [](SignedInWindow&) { return true; }},
        {"settings-report-saved.png", HomeScreen::View::settings, {}, saveReport},
        {"settings-custom-dns.png", HomeScreen::View::settings, {}, customDnsSettings(nullptr)},
        {"settings-custom-dns-error.png",
         HomeScreen::View::settings,
         {},
         customDnsSettings("10.64.0.53, resolver.lan")},
        {"dashboard-connected-custom-dns.png",
         HomeScreen::View::dashboard,
         {},
         [](SignedInWindow& window) {
             // The provider gets the DNS servers before it connects, so the connection is made
             // with them.
             useCustomDns(window);
             return connectNow(window);
         }},
    };
    for (const Picture& picture : pictures) {
        // A new window for each picture, with its own backend, settings and provider, so a
        // connection, favourite or switch from one scene cannot show up in the next.
        SignedInWindow window(assets, picture.configure);
        // The view is opened before the scene runs, because a scene may scroll or type in it.
        window.home->selectView(picture.view);
        if (!picture.scene(window)) {
            std::fprintf(stderr, "could not set up %s\n", picture.file);
            ok = false;
            // Nothing is saved for a failed scene; an older file of that name in the folder would
            // stay as it is.
            continue;
        }
        // Hover and selection colours take 150 ms to settle.
        const QDeadlineTimer settle(300ms);
        // Events keep running for 300 ms, twice the length of the colour change, so the picture
        // shows the end state and not a step on the way.
        while (!settle.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ok = saveScreenshot(window.root, out, QString::fromLatin1(picture.file)) && ok;
    }
    return ok;
}
