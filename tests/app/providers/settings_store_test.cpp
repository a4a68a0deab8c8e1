/*
 * Checks the settings store against real INI files in a temporary folder and a fake of the
 * system's startup entry. Several tests change one store and then open another on the same path,
 * so the values they check come from the file and not from memory. The startup state is shared by
 * the stores of one test, as a system's would be. Where log lines matter, the capture begins
 * before the store is opened, because loading is what logs them.
 */
#include "app/providers/settings_store.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/log/console_log.h"
#include "tests/app/support/fake_startup_entry.h"

namespace {

using Switch = SettingsStore::Switch;

// The expected values in the defaults test follow this order. The assertion there compares lengths
// only, so a reordering here must be repeated there.
constexpr Switch kAll[] = {Switch::autoConnect,       Switch::killSwitch,
                           Switch::allowLocalNetwork, Switch::alwaysRequireVpn,
                           Switch::launchAtStartup,   Switch::minimizeToTray,
                           Switch::notifications};

class SettingsStoreTest : public testing::Test {
protected:
    // With sub empty the file lies right below the temporary folder; with "missing/" it is
    // missing/Quillmere/quillmere.ini inside it.
    QString path() const {
        return folder.filePath(sub + QStringLiteral("Quillmere/quillmere.ini"));
    }

    // Each store gets an entry of its own over the same shared state, so a test can change the
    // system's side through startup while the store is open.
    std::unique_ptr<SettingsStore> open(const QString& file) {
        return std::make_unique<SettingsStore>(file, std::make_unique<FakeStartupEntry>(startup));
    }

    // Opening a QFile does not create folders, so the path is made first. The file is closed when
    // this returns, before a store reads it. A failed assertion leaves this helper only, not the
    // calling test.
    void writeFile(const QByteArray& text) {
        QDir().mkpath(QFileInfo(path()).path());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    static void expectDefaults(const SettingsStore& store) {
        EXPECT_FALSE(store.value(Switch::autoConnect));
        EXPECT_TRUE(store.value(Switch::killSwitch));
        EXPECT_FALSE(store.value(Switch::allowLocalNetwork));
        EXPECT_FALSE(store.value(Switch::alwaysRequireVpn));
        EXPECT_FALSE(store.value(Switch::launchAtStartup));
        EXPECT_TRUE(store.value(Switch::minimizeToTray));
        EXPECT_TRUE(store.value(Switch::notifications));
        EXPECT_FALSE(store.lastServerId().has_value());
    }

    QTemporaryDir folder;
    QString sub;  // a folder of each case's own, as Qt caches what it read of a file
    std::shared_ptr<FakeStartupState> startup = std::make_shared<FakeStartupState>();
};

// One bad value discards the whole file, not just its own key: the "not a boolean" case also holds
// a good autoConnect=true, and expectDefaults() still wants false for it.
TEST_F(SettingsStoreTest, AFileThatCannotBeUsedGivesTheDefaultsAndOneLogLine) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"missing", [] {}, "no settings file"},
        {"not a boolean",
         [this] { writeFile("[connection]\nautoConnect=true\nkillSwitch=maybe\n"); }, "is damaged"},
        {"a number where a word goes", [this] { writeFile("[window]\nminimizeToTray=1\n"); },
         "is damaged"},
        {"local network not a boolean",
         [this] { writeFile("[connection]\nallowLocalNetwork=yes please\n"); }, "is damaged"},
        {"lockdown not a boolean", [this] { writeFile("[connection]\nalwaysRequireVpn=maybe\n"); },
         "is damaged"},
        {"notifications not a word", [this] { writeFile("[desktop]\nnotifications=yes\n"); },
         "is damaged"},
        {"a folder in its place", [this] { QDir().mkpath(path()); }, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before arrange(), which writes to the path built from it.
        sub = QString::fromUtf8(c.name) + QStringLiteral("/");
        c.arrange();
        // Begins after the file is arranged, so what is captured belongs to the store's loading.
        ConsoleLog::Capture log;
        const auto store = open(path());
        expectDefaults(*store);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(c.logged), std::string::npos) << log.lines()[0];
        // Searching backwards from position 0 can match only there, so this tests that the line
        // starts with the tag.
        EXPECT_EQ(log.lines()[0].rfind("[SettingsStore] ", 0), 0u) << log.lines()[0];
    }
}

TEST_F(SettingsStoreTest, ChangesAreSavedAtOnceAndReadBack) {
    {
        const auto store = open(path());
        QSignalSpy changed(store.get(), &SettingsStore::changed);
        store->setValue(Switch::autoConnect, true);
        store->setValue(Switch::killSwitch, false);
        store->setValue(Switch::allowLocalNetwork, true);
        store->setValue(Switch::alwaysRequireVpn, true);
        store->setValue(Switch::minimizeToTray, false);
        store->setValue(Switch::notifications, false);
        store->setLastServerId("nl-ams");
        // Each of the seven calls moves a value away from its default, so each counts as one
        // change. A call that repeated the present value would make the count fall short.
        EXPECT_EQ(changed.count(), 7);
        EXPECT_FALSE(store->saveError().has_value());
        // On disk already, before the store goes away.
        const QSettings disk(path(), QSettings::IniFormat);
        // Compared as text, because the reader insists on the exact words; a value written as 0
        // would be refused at the next start.
        EXPECT_EQ(disk.value(QStringLiteral("connection/killSwitch")).toString(),
                  QStringLiteral("false"));
        EXPECT_EQ(disk.value(QStringLiteral("connection/allowLocalNetwork")).toString(),
                  QStringLiteral("true"));
        EXPECT_EQ(disk.value(QStringLiteral("connection/alwaysRequireVpn")).toString(),
                  QStringLiteral("true"));
    }
    // Reading back what the store itself wrote must not log a complaint.
    ConsoleLog::Capture log;
    const auto store = open(path());
    EXPECT_TRUE(store->value(Switch::autoConnect));
    EXPECT_FALSE(store->value(Switch::killSwitch));
    EXPECT_TRUE(store->value(Switch::allowLocalNetwork));
    EXPECT_TRUE(store->value(Switch::alwaysRequireVpn));
    EXPECT_FALSE(store->value(Switch::minimizeToTray));
    EXPECT_FALSE(store->value(Switch::notifications));
    EXPECT_EQ(store->lastServerId(), std::optional<std::string>("nl-ams"));
    EXPECT_TRUE(log.lines().empty()) << (log.lines().empty() ? "" : log.lines().front());
}

TEST_F(SettingsStoreTest, AFailedSaveIsShownAndKeepsTheValues) {
    // A file where the settings folder would go: nothing can be written below it.
    QFile blocker(folder.filePath(QStringLiteral("Quillmere")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ConsoleLog::Capture log;
    const auto store = open(path());
    for (const Switch which : {Switch::autoConnect, Switch::killSwitch, Switch::minimizeToTray}) {
        // Taking the opposite of the default makes each call a real change that has to be saved.
        // It gives true, false and false, the values read back at the end.
        const bool wanted = !SettingsStore::defaultValue(which);
        store->setValue(which, wanted);
        // The failed save does not roll the value back, so the running program keeps the user's
        // choice.
        EXPECT_EQ(store->value(which), wanted);
        ASSERT_TRUE(store->saveError().has_value());
        EXPECT_NE(store->saveError()->find("could not be saved"), std::string::npos);
    }
    // Once the folder can be made, a retry writes every value kept in memory.
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("Quillmere"))));
    store->retrySave();
    EXPECT_FALSE(store->saveError().has_value());
    const auto reread = open(path());
    EXPECT_TRUE(reread->value(Switch::autoConnect));
    EXPECT_FALSE(reread->value(Switch::killSwitch));
    EXPECT_FALSE(reread->value(Switch::minimizeToTray));
}

// This switch is read from the startup entry and not from the file. Setting it registers the
// entry, and refreshFromSystem() asks again and signals if the answer has changed.
TEST_F(SettingsStoreTest, LaunchAtStartupIsWhatTheSystemHas) {
    const auto store = open(path());
    EXPECT_FALSE(store->value(Switch::launchAtStartup));
    store->setValue(Switch::launchAtStartup, true);
    EXPECT_TRUE(startup->registered);
    EXPECT_TRUE(store->value(Switch::launchAtStartup));
    // Removed by hand: the switch follows at the next look.
    startup->registered = false;
    QSignalSpy changed(store.get(), &SettingsStore::changed);
    store->refreshFromSystem();
    EXPECT_FALSE(store->value(Switch::launchAtStartup));
    EXPECT_EQ(changed.count(), 1);
    // A refused change leaves what the system has, and says why.
    startup->refuse = true;
    // Unlike a failed file save, a refused registration does not keep the wanted value: the switch
    // stays off and saveError() carries the entry's reason.
    store->setValue(Switch::launchAtStartup, true);
    EXPECT_FALSE(store->value(Switch::launchAtStartup));
    ASSERT_TRUE(store->saveError().has_value());
    EXPECT_NE(store->saveError()->find("refused by the test"), std::string::npos);
    // Not kept in the settings file.
    EXPECT_FALSE(
        QSettings(path(), QSettings::IniFormat).contains(QStringLiteral("window/launchAtStartup")));
}

// Each pass opens a new store, which stands for a new run. The first take gives the switch as it
// is at that moment, even though it was set after loading; the second gives false even with the
// switch on.
TEST_F(SettingsStoreTest, AutoConnectIsTakenOncePerRun) {
    for (const bool enabled : {false, true}) {
        const auto store = open(path());
        store->setValue(Switch::autoConnect, enabled);
        EXPECT_EQ(store->takeLaunchAutoConnect(), enabled);
        EXPECT_FALSE(store->takeLaunchAutoConnect());
    }
}

TEST_F(SettingsStoreTest, TheTrayProbeDecidesWhetherATrayIsThere) {
    const auto store = open(path());
    // Without a probe the store assumes that a tray is there.
    EXPECT_TRUE(store->trayAvailable());
    bool present = false;
    store->setTrayProbe([&present] { return present; });
    // Setting the probe is enough for its answer to count; no refresh is needed first.
    EXPECT_FALSE(store->trayAvailable());
    present = true;
    store->refreshFromSystem();
    EXPECT_TRUE(store->trayAvailable());
}

TEST_F(SettingsStoreTest, FavouritesAndRecentsAreSavedAndReadBack) {
    using Ids = std::vector<std::string>;
    {
        const auto store = open(path());
        QSignalSpy changed(store.get(), &SettingsStore::changed);
        store->setFavourite("se-sto", true);
        store->setFavourite("ch, zrh", true);  // a comma inside an id survives the file
        store->setFavourite("se-sto", true);   // already one: nothing happens
        store->setFavourite("jp-tyo", true);
        store->setFavourite("ch, zrh", false);
        // Of the five calls, the repeated se-sto changes nothing. Two additions, a third one and
        // one removal make four signals.
        EXPECT_EQ(changed.count(), 4);
        // The newest goes to the front, a repeat moves instead of being added twice, and three are
        // kept: a; b a; a b; c a b; d c a. The last d changes nothing.
        for (const char* id : {"a", "b", "a", "c", "d", "d"}) {
            store->addRecentServer(id);
        }
        EXPECT_EQ(store->recentServerIds(), (Ids{"d", "c", "a"}));
    }
    const auto store = open(path());
    // Favourites keep the order in which they were added, unlike the recent servers.
    EXPECT_EQ(store->favouriteIds(), (Ids{"se-sto", "jp-tyo"}));
    EXPECT_TRUE(store->isFavourite("jp-tyo"));
    EXPECT_FALSE(store->isFavourite("ch, zrh"));
    EXPECT_EQ(store->recentServerIds(), (Ids{"d", "c", "a"}));

    // One favourite left: the file holds a single word, which still reads as a list.
    store->setFavourite("se-sto", false);
    EXPECT_EQ(open(path())->favouriteIds(), (Ids{"jp-tyo"}));
    // An emptied list has to come back with no ids at all, not with one empty id.
    store->setFavourite("jp-tyo", false);
    EXPECT_TRUE(open(path())->favouriteIds().empty());
}

TEST_F(SettingsStoreTest, ServersThatLeftTheCatalogueAreDroppedQuietly) {
    using Ids = std::vector<std::string>;
    const auto store = open(path());
    for (const char* id : {"a", "b", "c"}) {
        store->setFavourite(id, true);
        store->addRecentServer(id);
    }
    // Created after the setup loop, so that the changes made there are not counted.
    QSignalSpy changed(store.get(), &SettingsStore::changed);
    ConsoleLog::Capture log;
    // Only b is dropped. The store's own order stays, whatever the order of the argument, and z is
    // not added because it was in neither list.
    store->keepOnlyServers({"c", "a", "z"});
    EXPECT_EQ(store->favouriteIds(), (Ids{"a", "c"}));
    EXPECT_EQ(store->recentServerIds(), (Ids{"c", "a"}));
    EXPECT_EQ(open(path())->favouriteIds(), (Ids{"a", "c"}));
    // Both lists already fit, so this call must not signal; the count stays at the one from the
    // first call.
    store->keepOnlyServers({"a", "c"});
    EXPECT_EQ(changed.count(), 1) << "nothing dropped, nothing saved";
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SettingsStoreTest, ListsThatAreNotIdsReadAsEmptyAndKeepTheOtherSettings) {
    // The first value is one that QSettings reads as a rectangle, not as text, so no favourites
    // come of it. In the second the empty entry and the repeated x are skipped, and the limit of
    // three leaves out w.
    writeFile(
        "[connection]\nkillSwitch=false\n[servers]\nfavourites=@Rect(1 2 3 4)\n"
        "recent=\"\", x, x, y, z, w\n");
    ConsoleLog::Capture log;
    const auto store = open(path());
    // A bad list costs just itself, whereas a bad boolean makes the whole file give way to the
    // defaults.
    EXPECT_FALSE(store->value(Switch::killSwitch));
    EXPECT_TRUE(store->favouriteIds().empty());
    EXPECT_EQ(store->recentServerIds(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SettingsStoreTest, CustomDnsIsSavedAndReadBackOnlyWhenValid) {
    using Servers = std::vector<std::string>;
    {
        const auto store = open(path());
        EXPECT_FALSE(store->customDnsEnabled());
        EXPECT_EQ(store->customDnsInForce(), std::nullopt);
        QSignalSpy changed(store.get(), &SettingsStore::changed);
        // The setters return the reason for a refusal, and nullopt when the change was accepted.
        // Custom DNS cannot be switched on while the list is empty.
        EXPECT_EQ(store->setCustomDnsEnabled(true),
                  std::optional<std::string>("Enter at least one DNS server address"));
        // Spaces separate addresses as well as commas do, and the text is stored in its normal
        // form: 2620:00FE::FE becomes 2620:fe::fe.
        EXPECT_EQ(store->setCustomDnsServers("9.9.9.9  2620:00FE::FE"), std::nullopt);
        EXPECT_EQ(store->setCustomDnsEnabled(true), std::nullopt);
        // The list and the switch count once each; the refused attempt before them gave no signal.
        EXPECT_EQ(changed.count(), 2);
        // Refused texts change nothing: the last good list stays in force.
        EXPECT_EQ(
            store->setCustomDnsServers("9.9.9.9 dns.example"),
            std::optional<std::string>("\u201Cdns.example\u201D is not an IPv4 or IPv6 address"));
        // An empty text is refused because the switch is on. Further down, with the switch off, a
        // text without addresses is accepted.
        EXPECT_EQ(store->setCustomDnsServers(""),
                  std::optional<std::string>("Enter at least one DNS server address"));
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(store->customDnsInForce(), (Servers{"9.9.9.9", "2620:fe::fe"}));
    }
    const auto store = open(path());
    EXPECT_TRUE(store->customDnsEnabled());
    EXPECT_EQ(store->customDnsInForce(), (Servers{"9.9.9.9", "2620:fe::fe"}));

    // One server: the file holds a single word, which still reads as a list.
    EXPECT_EQ(store->setCustomDnsServers("1.1.1.1"), std::nullopt);
    EXPECT_EQ(open(path())->customDnsInForce(), (Servers{"1.1.1.1"}));
    // Off keeps the servers for the next time; off and emptied forgets them.
    EXPECT_EQ(store->setCustomDnsEnabled(false), std::nullopt);
    // Switched off, nothing is in force, though customDnsServers() still returns the address.
    EXPECT_EQ(open(path())->customDnsInForce(), std::nullopt);
    EXPECT_EQ(open(path())->customDnsServers(), (Servers{"1.1.1.1"}));
    // Only separators, so it counts as an empty list.
    EXPECT_EQ(store->setCustomDnsServers(" , "), std::nullopt);
    EXPECT_TRUE(open(path())->customDnsServers().empty());
}

TEST_F(SettingsStoreTest, CustomDnsEditedByHandIsCheckedAgain) {
    struct Case {
        const char* name;
        QByteArray servers;
        std::optional<std::vector<std::string>> inForce;
        bool logged;
    };
    // One bad entry rejects the whole list, good addresses included, and five valid ones are
    // refused for their number. An empty list is not damage, so it switches custom DNS off without
    // a log line.
    const Case cases[] = {
        {"valid", "10.8.0.1, fd00::53", std::vector<std::string>{"10.8.0.1", "fd00::53"}, false},
        {"a name", "10.8.0.1, resolver.lan", std::nullopt, true},
        {"a scope id", "fe80::1%eth0", std::nullopt, true},
        {"five", "1.1.1.1, 1.0.0.1, 8.8.8.8, 8.8.4.4, 9.9.9.9", std::nullopt, true},
        {"none", "", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sub = QString::fromUtf8(c.name) + QLatin1Char('/');
        writeFile("[connection]\nkillSwitch=false\ncustomDns=true\ncustomDnsServers=" + c.servers +
                  "\n");
        ConsoleLog::Capture log;
        const auto store = open(path());
        EXPECT_FALSE(store->value(Switch::killSwitch)) << "the other settings are kept";
        EXPECT_EQ(store->customDnsInForce(), c.inForce);
        // The file says customDns=true in each case, yet the switch reads as off when the list
        // cannot be used.
        EXPECT_EQ(store->customDnsEnabled(), c.inForce.has_value());
        EXPECT_EQ(log.lines().size(), c.logged ? 1U : 0U);
    }
}

TEST(SettingsStoreDefaultsTest, AreTheSettingsViewsValues) {
    const bool expected[] = {false, true, false, false, false, true, true};
    // Stops the build when a switch is added to one array and not to the other.
    static_assert(std::size(expected) == std::size(kAll));
    for (std::size_t i = 0; i < std::size(kAll); ++i) {
        EXPECT_EQ(SettingsStore::defaultValue(kAll[i]), expected[i]);
    }
    // Only the end is compared, since the folder before it depends on the machine and the user.
    EXPECT_TRUE(
        SettingsStore::defaultFilePath().endsWith(QStringLiteral("/Quillmere/quillmere.ini")));
}

}  // namespace
