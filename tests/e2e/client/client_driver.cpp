/*
 * Drives the client through its own widgets, as a user would. openClient builds the engine,
 * connects the tunnel channel and shows the window; the other helpers find widgets by class name
 * and send them mouse and key events. They build on each other: signIn ends on the home screen,
 * pickServer goes to the server list and back, and connectFromDashboard then presses the orb. A
 * failed ASSERT leaves only the helper it is in, so a caller that must stop has to check for fatal
 * failures itself.
 */
#include "tests/e2e/client/client_driver.h"

#include <chrono>
#include <fstream>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/app/support/wait_until.h"

namespace client_driver {

using namespace std::chrono_literals;

void ClientTest::SetUp() {
    ASSERT_TRUE(backend.ready()) << backend.problem();
    ASSERT_TRUE(toolState.isValid());
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the test body runs.
    std::ofstream(toolState.filePath(QStringLiteral("counters")).toStdString()) << "2048 1536\n";
}

std::unique_ptr<ClientWindow> openClient(const QSize& size) {
    // The settings keep only pointers into these two strings, so both must outlive the create call
    // below.
    const std::string library = std::string(QUILLMERE_DATA_DIR) + "/app.so";
    const std::string assets = std::string(QUILLMERE_DATA_DIR) + "/assets";
    QuillmereProjectSettings settings{};
    settings.assets_path = assets.c_str();
    settings.app_library_path = library.c_str();
    auto client = std::make_unique<ClientWindow>();
    client->controller.reset(QuillmereViewControllerCreate(size.width(), size.height(), &settings));
    // Without a controller there is no engine or view to use, so the caller gets null and must
    // check for it.
    if (!client->controller) {
        return nullptr;
    }
    client->tunnel = std::make_unique<quillmere::host::WorkerTunnelController>();
    client->tunnel->registerChannel(
        QuillmereEngineGetMessenger(QuillmereViewControllerGetEngine(client->controller.get())));
    auto* layout = new QVBoxLayout(&client->window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to the layout makes the window its parent. With zero margins it fills the
    // whole requested size.
    client->view = static_cast<QWidget*>(
        QuillmereViewGetWidget(QuillmereViewControllerGetView(client->controller.get())));
    layout->addWidget(client->view);
    client->window.setWindowTitle(QStringLiteral("Quillmere"));
    client->window.resize(size);
    client->window.show();
    return client;
}

// Matches the exact class name, so a subclass with its own meta-object is not found. Hidden
// widgets are dropped, which lets callers take a non-empty result as the screen being shown.
QList<QWidget*> widgetsOf(QWidget* root, const char* className) {
    QList<QWidget*> found;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (qstrcmp(widget->metaObject()->className(), className) == 0 && widget->isVisible()) {
            found << widget;
        }
    }
    return found;
}

QWidget* visibleNamed(QWidget* root, const char* className, const QString& accessibleName) {
    for (QWidget* widget : widgetsOf(root, className)) {
        if (widget->accessibleName() == accessibleName) {
            return widget;
        }
    }
    return nullptr;
}

// Accepts the result of a lookup directly: null is recorded as a fatal failure and nothing is
// clicked.
void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void signIn(QWidget* view, const QString& email, const QString& password) {
    ASSERT_TRUE(waitUntil([&] { return !widgetsOf(view, "LoginScreen").isEmpty(); }));
    // The order matters: the first field takes the email and the second the password, where Return
    // submits the form.
    const auto edits = widgetsOf(view, "QLineEdit");
    ASSERT_EQ(edits.size(), 2);
    QTest::keyClicks(edits[0], email);
    QTest::keyClicks(edits[1], password);
    QTest::keyClick(edits[1], Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !widgetsOf(view, "HomeScreen").isEmpty(); }));
}

void pickServer(QWidget* view, const QString& name) {
    click(visibleNamed(view, "NavItem", "Servers"));
    // Looked up again on each poll, as the list may not exist yet. Waiting for all 12 rows keeps
    // the search below from running on a partly filled model.
    QAbstractItemView* list = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const auto lists = widgetsOf(view, "ServerList");
        list = lists.isEmpty() ? nullptr : qobject_cast<QAbstractItemView*>(lists.first());
        return list != nullptr && list->model()->rowCount() == 12;
    })) << (list == nullptr ? -1 : list->model()->rowCount())
        << " rows in the server list";
    int wanted = -1;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->model()->index(row, 0).data().toString() == name) {
            wanted = row;
        }
    }
    ASSERT_GE(wanted, 0);
    // Scrolled into view first when the window is too short for the whole catalogue.
    list->scrollTo(list->model()->index(wanted, 0));
    // Waits until the whole row is inside the viewport, since a click on a clipped row could miss
    // it.
    QRect row;
    ASSERT_TRUE(waitUntil([&] {
        row = list->visualRect(list->model()->index(wanted, 0));
        return list->viewport()->rect().contains(row);
    }));
    // Aims 20 px below the row's top, so a row starting at 120 is clicked at 140. The check after
    // it confirms that this point still belongs to the wanted row.
    const QPoint onRow(row.center().x(), row.top() + 20);
    ASSERT_EQ(list->indexAt(onRow).row(), wanted);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onRow);
    click(visibleNamed(view, "NavItem", "Home"));
}

void connectFromDashboard(QWidget* view) {
    const auto orbs = widgetsOf(view, "ConnectionOrb");
    ASSERT_EQ(orbs.size(), 1);
    click(orbs.first());
    ASSERT_TRUE(waitUntil(
        [&] {
            // The pill may not exist yet, and first() must not be called on an empty list. The
            // connection gets 60 seconds instead of the default wait.
            return !widgetsOf(view, "StatusPill").isEmpty() &&
                   widgetsOf(view, "StatusPill").first()->accessibleName() == "PROTECTED";
        },
        60s));
}

}  // namespace client_driver
