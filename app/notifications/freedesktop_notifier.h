#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "app/notifications/desktop_notifier.h"

// The desktop notification service of Linux desktops (org.freedesktop.Notifications on the
// session bus). Each notice replaces the one before, so a run of changes leaves one bubble.
// Nothing is waited for: a slow or missing service never holds the UI.
class FreedesktopNotifier : public DesktopNotifier {
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kAppName = "Quillmere";
    static constexpr const char* kDesktopEntry = "quillmere";

    // iconFile becomes a file URI: the service loads it without an icon theme.
    FreedesktopNotifier(QDBusConnection bus, const QString& iconFile);
    ~FreedesktopNotifier() override;

    void show(const ConnectionNotice& notice) override;

    const QString& iconUri() const { return _iconUri; }
    // The service's id of the last bubble shown, which the next notice replaces; 0 for none.
    std::uint32_t shownId() const { return _lastId; }
    // The body as sent: a service that reads markup gets the text escaped.
    static QString bodyText(const std::string& body, bool serviceReadsMarkup);

private:
    void askCapabilities();
    void send(const ConnectionNotice& notice);

    QDBusConnection _bus;
    QString _iconUri;
    std::uint32_t _lastId = 0;
    std::optional<bool> _readsMarkup;  // known after the service's first answer
    bool _asking = false;
    std::vector<ConnectionNotice> _waiting;
    std::unique_ptr<QObject> _replies;  // context of the pending calls; they end with it
};
