/*
 * Turns a short "ROLE NAME" text into a search of the live accessibility tree and answers with a
 * screen point or a label's text. Query::parse accepts or refuses the text; locate and read then
 * share find, which starts the recursive search in each visible top-level window, and search puts
 * each node it reaches to matches. Nothing is kept between calls, so an answer describes the tree
 * at that moment only.
 */
#include "app/probe/accessible_locator.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

// A list of thousands of rows has an interface per cell; its first rows are the visible ones.
constexpr int kListChildLimit = 64;
// Ends the recursion on a very deep tree: the window is depth 0, nodes at depth 64 are still
// looked at, and deeper ones are not.
constexpr int kDepthLimit = 64;

constexpr std::array kRoles{std::string_view("button"), std::string_view("text"),
                            std::string_view("item"), std::string_view("label")};

bool hasRole(QAccessible::Role actual, std::string_view wanted) {
    // Whatever is pressed: buttons, the sidebar's view tabs and the switches.
    if (wanted == "button") {
        return actual == QAccessible::Button || actual == QAccessible::PageTab ||
               actual == QAccessible::CheckBox;
    }
    if (wanted == "text") {
        return actual == QAccessible::EditableText;
    }
    if (wanted == "label") {
        return actual == QAccessible::StaticText;
    }
    // Reached for "item", but also for any role without a branch above, so a word added to kRoles
    // needs its own branch or it will match list rows.
    return actual == QAccessible::ListItem || actual == QAccessible::Cell ||
           actual == QAccessible::TreeItem || actual == QAccessible::Row;
}

bool isList(QAccessible::Role role) {
    return role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree;
}

}  // namespace

std::optional<AccessibleLocator::Query> AccessibleLocator::Query::parse(std::string_view text) {
    // Only the first space separates: "label Server list" gives the role "label" and the name
    // "Server list". Without a space, substr(0, npos) takes the whole text as the role and the
    // name stays empty.
    const auto space = text.find(' ');
    const std::string_view role = text.substr(0, space);
    bool known = false;
    for (const auto candidate : kRoles) {
        known = known || candidate == role;
    }
    if (!known) {
        return std::nullopt;
    }
    const std::string_view name =
        space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    return Query{std::string(role), std::string(name)};
}

std::optional<QPoint> AccessibleLocator::locate(const Query& query) {
    QAccessibleInterface* found = find(query);
    return found != nullptr ? std::optional<QPoint>(found->rect().center()) : std::nullopt;
}

std::optional<std::string> AccessibleLocator::read(const Query& query) {
    if (query.role != "label") {
        return std::nullopt;
    }
    QAccessibleInterface* found = find(query);
    return found != nullptr
               ? std::optional<std::string>(found->text(QAccessible::Name).toStdString())
               : std::nullopt;
}

QAccessibleInterface* AccessibleLocator::find(const Query& query) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        // A window may have no interface; search accepts the null pointer and reports no match.
        if (QAccessibleInterface* found =
                search(QAccessible::queryAccessibleInterface(window), query, 0)) {
            return found;
        }
    }
    return nullptr;
}

QAccessibleInterface* AccessibleLocator::search(QAccessibleInterface* node, const Query& query,
                                                int depth) {
    if (node == nullptr || !node->isValid() || depth > kDepthLimit) {
        return nullptr;
    }
    const QAccessible::State state = node->state();
    // Cuts off the whole branch, so the children of a hidden or offscreen node are not visited
    // either.
    if (state.invisible || state.offscreen) {
        return nullptr;
    }
    // The node is tested before its children, so a matching row wins over a matching cell inside
    // it.
    if (matches(node, query)) {
        return node;
    }
    // The limit counts direct children: a list with 5000 of them is asked for the first 64, while
    // other nodes are asked for all of theirs.
    const int count =
        isList(node->role()) ? std::min(node->childCount(), kListChildLimit) : node->childCount();
    for (int index = 0; index < count; ++index) {
        if (QAccessibleInterface* found = search(node->child(index), query, depth + 1)) {
            return found;
        }
    }
    return nullptr;
}

bool AccessibleLocator::matches(QAccessibleInterface* node, const Query& query) {
    // An empty rectangle has no useful centre to press. The name comparison below is
    // case-sensitive.
    if (!hasRole(node->role(), query.role) || node->rect().isEmpty()) {
        return false;
    }
    return node->text(QAccessible::Name).startsWith(QString::fromStdString(query.namePrefix));
}
