#pragma once

#include <QWidget>

class QStackedLayout;
class SidebarNav;

// The signed-in window: the sidebar on the left, a 1-pixel divider, and the four views on the
// right, of which one shows. All four exist from the start and keep their state while hidden.
// After its first frame the screen starts loading the server catalogue, once.
class HomeScreen : public QWidget {
    Q_OBJECT

public:
    enum View { dashboard = 0, servers = 1, statistics = 2, settings = 3 };

    explicit HomeScreen(QWidget* parent);

    int selectedView() const { return _selectedView; }
    void selectView(int index);
    SidebarNav* sidebar() const { return _sidebar; }
    QWidget* view(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onFirstFrame();

    int _selectedView = dashboard;
    SidebarNav* _sidebar = nullptr;
    QStackedLayout* _views = nullptr;
    bool _firstFramePainted = false;
};
