#pragma once

#include <memory>

#include <QString>

#include "app/models/connection_notice.h"

// Hands a notice to the desktop's own notification service. One implementation per platform,
// chosen by the build: org.freedesktop.Notifications on Linux, the tray's balloon on Windows.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;

    // Shows the notice; a desktop without the service shows nothing, and that is not an error.
    virtual void show(const ConnectionNotice& notice) = 0;

    // The platform's notifier; iconFile is the product icon shown beside the text.
    static std::unique_ptr<DesktopNotifier> forThisDesktop(const QString& iconFile);
};
