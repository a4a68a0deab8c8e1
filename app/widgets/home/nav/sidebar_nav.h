#pragma once

#include <functional>
#include <vector>

#include <QWidget>

class NavItem;

// The signed-in window's left column: the brand, the four view entries, and at the bottom
// "Sign Out" and the version line.
class SidebarNav : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 240;

    SidebarNav(int selectedIndex, std::function<void(int)> onItemSelected,
               std::function<void()> onSignOut, QWidget* parent);

    void setSelectedIndex(int index);
    int selectedIndex() const { return _selectedIndex; }
    const std::vector<NavItem*>& entries() const { return _entries; }
    NavItem* signOutEntry() const { return _signOut; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeHeader();

    int _selectedIndex;
    std::function<void(int)> _onItemSelected;
    std::vector<NavItem*> _entries;
    NavItem* _signOut = nullptr;
};
