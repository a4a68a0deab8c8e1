/*
 * Checks how a short text query is parsed into a role and a name prefix, and how such a query
 * finds or reads widgets on screen. The parsing cases need no widgets; the other tests share a
 * fixture that builds and shows a real window for each test. Positions are compared in global
 * screen coordinates, the ones the locator answers in.
 */
#include "app/probe/accessible_locator.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// For a text that is not valid, role and name are not compared and stay empty.
struct QueryCase {
    const char* text;
    bool valid;
    const char* role;
    const char* name;
};

class AccessibleLocatorQueryTest : public testing::TestWithParam<QueryCase> {};

TEST_P(AccessibleLocatorQueryTest, RoleThenTheStartOfTheName) {
    const auto query = AccessibleLocator::Query::parse(GetParam().text);
    ASSERT_EQ(query.has_value(), GetParam().valid);
    if (query) {
        EXPECT_EQ(query->role, GetParam().role);
        EXPECT_EQ(query->namePrefix, GetParam().name);
    }
}

// The role ends at the first space and the rest is the prefix: "text Search servers" gives "text"
// and "Search servers". A role alone, with or without a space after it, has an empty prefix. An
// unknown role is refused, and so is an empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccessibleLocatorQueryTest,
    testing::Values(QueryCase{"button Home", true, "button", "Home"},
                    QueryCase{"text Search servers", true, "text", "Search servers"},
                    QueryCase{"item ", true, "item", ""}, QueryCase{"item", true, "item", ""},
                    QueryCase{"label Back from", true, "label", "Back from"},
                    QueryCase{"slider Volume", false, "", ""}, QueryCase{"", false, "", ""}));

// A window like the client's: two buttons, a field, a caption and a list.
class AccessibleLocatorTest : public testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&_window);
        _servers = new QPushButton(QStringLiteral("Servers"));
        _hidden = new QPushButton(QStringLiteral("Sign Out"));
        _search = new QLineEdit;
        // The accessible name differs from the content, so a match shows which of the two was
        // used.
        _search->setAccessibleName(QStringLiteral("Search servers..."));
        _search->setText(QStringLiteral("typed by the user"));
        _caption = new QLabel(QStringLiteral("Back from sleep: the tunnel is up"));
        _list = new QListWidget;
        _list->addItems({QStringLiteral("Bench 1"), QStringLiteral("Bench 2")});
        for (QWidget* widget :
             std::initializer_list<QWidget*>{_servers, _hidden, _search, _caption, _list}) {
            // Adding a widget to the layout makes it a child of the window, which then deletes it;
            // the raw pointers below own nothing.
            layout->addWidget(widget);
        }
        _window.resize(400, 400);
        _window.show();
        // The window itself stays visible, so the button is missed because of its own state.
        _hidden->hide();
    }

    QPoint centreOf(QWidget* widget) const { return widget->mapToGlobal(widget->rect().center()); }

    QWidget _window;
    QPushButton* _servers = nullptr;
    QPushButton* _hidden = nullptr;
    QLineEdit* _search = nullptr;
    QLabel* _caption = nullptr;
    QListWidget* _list = nullptr;
};

TEST_F(AccessibleLocatorTest, FindsVisibleControlsByRoleAndName) {
    EXPECT_EQ(AccessibleLocator::locate({"button", "Serv"}), centreOf(_servers));
    EXPECT_EQ(AccessibleLocator::locate({"text", "Search servers"}), centreOf(_search));
    // The row's rectangle is relative to the viewport and has to be mapped before the comparison.
    // The empty prefix fits both rows, and the first is expected.
    const QRect firstRow = _list->visualItemRect(_list->item(0));
    const auto row = AccessibleLocator::locate({"item", ""});
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(
        QRect(_list->viewport()->mapToGlobal(firstRow.topLeft()), firstRow.size()).contains(*row));
}

TEST_F(AccessibleLocatorTest, HiddenControlsAndOtherRolesAreNotFound) {
    EXPECT_FALSE(AccessibleLocator::locate({"button", "Sign Out"}).has_value());
    // The name is on screen, but it belongs to a button; the next line tries the field's name with
    // the button role in the same way.
    EXPECT_FALSE(AccessibleLocator::locate({"text", "Servers"}).has_value());
    EXPECT_FALSE(AccessibleLocator::locate({"button", "Search"}).has_value());
}

TEST_F(AccessibleLocatorTest, ReadsTheWholeTextOfALabelOnly) {
    // The query holds just the start of the text, yet the answer is all of it.
    EXPECT_EQ(AccessibleLocator::read({"label", "Back from sleep"}),
              "Back from sleep: the tunnel is up");
    EXPECT_EQ(AccessibleLocator::locate({"label", "Back"}), centreOf(_caption));
    // A field's name or content, a button and a label not on screen are not read.
    EXPECT_FALSE(AccessibleLocator::read({"text", "Search"}).has_value());
    EXPECT_FALSE(AccessibleLocator::read({"button", "Servers"}).has_value());
    // The query that succeeded above must now fail, with nothing changed but the label's
    // visibility.
    _caption->hide();
    EXPECT_FALSE(AccessibleLocator::read({"label", "Back"}).has_value());
}

}  // namespace
