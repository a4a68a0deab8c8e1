// The Linux notifier against a real notification server: a private session bus of the test's
// own with a recording server on it, reached through the notifier's real D-Bus calls.
#include "app/notifications/freedesktop_notifier.h"

#include <QDBusConnection>
#include <QUrl>

#include <gtest/gtest.h>

#include "tests/app/notifications/notification_bus.h"
#include "tests/app/support/wait_until.h"

namespace {

using Urgency = ConnectionNotice::Urgency;

// Qt keeps connections by name and hands back the existing one when a name is used again, so each
// test passes a name of its own to reach its own bus.
QDBusConnection connectTo(const NotificationBus& bus, const char* name) {
    return QDBusConnection::connectToBus(QString::fromStdString(bus.address()),
                                         QString::fromLatin1(name));
}

TEST(FreedesktopNotifierTest, SendsSummaryBodyAndIconOncePerNoticeEachReplacingTheLast) {
    NotificationBus bus;
    ASSERT_TRUE(bus.ready()) << bus.problem();
    const QString icon = QStringLiteral("/opt/quillmere/data/assets/images/quillmere_logo.png");
    FreedesktopNotifier notifier(connectTo(bus, "notifier-plain"), icon);
    const ConnectionNotice notices[] = {
        {"Connected", "Your connection to Tokyo #1 is protected.", Urgency::normal},
        {"Disconnected", "TUNNEL_GONE: The tunnel was removed <outside> & gone", Urgency::critical},
    };
    notifier.show(notices[0]);
    // The second notice can name the first only once the server's reply has brought its id.
    // Without this wait its replaces_id could still be 0.
    ASSERT_TRUE(waitUntil([&] { return notifier.shownId() != 0; }));
    notifier.show(notices[1]);
    ASSERT_TRUE(waitUntil([&] { return bus.received().size() == 2; }));
    // Leaves time for a surplus Notify call to arrive, so that the size check below would catch a
    // notice sent twice.
    runEventLoopFor(std::chrono::milliseconds(200));

    const auto received = bus.received();
    ASSERT_EQ(received.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i]["app_name"], "Quillmere");
        EXPECT_EQ(received[i]["summary"], notices[i].summary);
        // This server shows text as it is, so nothing is escaped.
        EXPECT_EQ(received[i]["body"], notices[i].body);
        EXPECT_EQ(received[i]["app_icon"], QUrl::fromLocalFile(icon).toString().toStdString());
        EXPECT_EQ(received[i]["desktop_entry"], "quillmere");
        EXPECT_EQ(received[i]["actions"], 0);
    }
    // The hint carries normal as 1 and critical as 2.
    EXPECT_EQ(received[0]["urgency"], 1);
    EXPECT_EQ(received[1]["urgency"], 2);
    EXPECT_EQ(received[0]["replaces_id"], 0);
    // The recorder numbers the first notice 1 and reuses a nonzero replaces_id, so both records
    // end up with id 1.
    EXPECT_EQ(received[1]["replaces_id"], received[0]["id"]);
}

TEST(FreedesktopNotifierTest, EscapesTheBodyForAServerThatReadsMarkup) {
    NotificationBus bus(true);
    ASSERT_TRUE(bus.ready()) << bus.problem();
    FreedesktopNotifier notifier(connectTo(bus, "notifier-markup"), QString());
    notifier.show({"Connection failed", "<b>boom</b> & <a href=\"x\">more</a>", Urgency::critical});
    ASSERT_TRUE(waitUntil([&] { return bus.received().size() == 1; }));
    // Quotes are escaped as well as the angle brackets and the ampersand, so the tags arrive as
    // plain text.
    EXPECT_EQ(bus.received()[0]["body"],
              "&lt;b&gt;boom&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;more&lt;/a&gt;");
    // An empty icon path must stay empty and not turn into a file URL.
    EXPECT_EQ(bus.received()[0]["app_icon"], "");
}

}  // namespace
