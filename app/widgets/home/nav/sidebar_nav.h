#pragma once

#include <vector>

#include <QWidget>

class NavItem;

// The signed-in window's left column: the brand, the four view entries, and at the bottom
// "Sign Out" and the version line. Up and Down move the focus between the entries.
class SidebarNav : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 240;

    SidebarNav(int selectedIndex, QWidget* parent);

    void setSelectedIndex(int index);
    int selectedIndex() const { return _selectedIndex; }
    const std::vector<NavItem*>& entries() const { return _entries; }
    NavItem* signOutEntry() const { return _signOut; }

signals:
    void entrySelected(int index);
    void signOutRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    // The entries in order, "Sign Out" last.
    std::vector<NavItem*> focusOrder() const;

    int _selectedIndex;
    std::vector<NavItem*> _entries;
    NavItem* _signOut = nullptr;
};
