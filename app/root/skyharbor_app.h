#pragma once

#include <memory>

#include <QLocale>
#include <QString>
#include <QWidget>

#include "app/net/http_client_options.h"

class AuthGate;
class SettingsStore;
class TokenVault;
class TunnelChannel;

// The application root: places the sign-in objects for everything below it (each made on
// its first lookup), installs the theme and the one locale, and shows the AuthGate.
class SkyharborApp : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kTitle = "Skyharbor";
    static constexpr int kThemeAnimationMs = 200;

    struct Dependencies {
        HttpClientOptions clientOptions;          // the backend; from the environment in the app
        std::shared_ptr<TunnelChannel> tunnel;    // the host's tunnel controller
        QString assetsFolder;                     // data/assets
        std::shared_ptr<SettingsStore> settings;  // the user's settings; none in some tests
        // Where "Stay signed in" keeps the refresh token; none (and no settings) offers no box.
        std::shared_ptr<TokenVault> vault = nullptr;
    };

    SkyharborApp(Dependencies dependencies, QWidget* parent);
    ~SkyharborApp() override;

    static QLocale supportedLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

    AuthGate* gate() const { return _gate; }
    const std::shared_ptr<SettingsStore>& settings() const { return _settings; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void provideAuthObjects(HttpClientOptions clientOptions, std::shared_ptr<TokenVault> vault);

    std::shared_ptr<SettingsStore> _settings;
    AuthGate* _gate = nullptr;
};
