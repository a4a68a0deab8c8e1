#pragma once

#include <QPoint>

#include <optional>
#include <string>
#include <string_view>

class QAccessibleInterface;

// Finds a visible control in the application's accessibility tree, the way a screen reader
// sees it, so that the benchmarks can press it without knowing the layout.
class AccessibleLocator {
public:
    struct Query {
        // "button", "text" (an editable field), "item" (a row of a list) or "label" (a
        // caption or other static text).
        std::string role;
        // The start of the accessible name; empty matches any name.
        std::string namePrefix;

        // "ROLE NAME...", or nothing for an unknown role.
        static std::optional<Query> parse(std::string_view text);
    };

    // The screen centre of the first match, depth first from the top-level windows.
    static std::optional<QPoint> locate(const Query& query);
    // The whole accessible name of the first match; a field's is never read, only a label's.
    static std::optional<std::string> read(const Query& query);

private:
    static QAccessibleInterface* find(const Query& query);
    static QAccessibleInterface* search(QAccessibleInterface* node, const Query& query, int depth);
    static bool matches(QAccessibleInterface* node, const Query& query);
};
