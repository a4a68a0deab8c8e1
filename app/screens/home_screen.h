#pragma once

#include <QWidget>

#include "app/widgets/home/nav/home_destination.h"

class QStackedLayout;
class SidebarNav;

// The signed-in window: the sidebar on the left, a 1-pixel divider, and the four views on the
// right, of which one shows. All four exist from the start and keep their state while hidden.
// After its first frame the screen starts loading the server catalogue, once.
class HomeScreen : public QWidget {
    Q_OBJECT

public:
    using View = HomeDestination;

    explicit HomeScreen(QWidget* parent);

    View selectedView() const { return _selectedView; }
    void selectView(View view);
    SidebarNav* sidebar() const { return _sidebar; }
    QWidget* view(View view) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeView(View view, QWidget* parent);
    void onFirstFrame();
    void signOut();

    View _selectedView = View::dashboard;
    SidebarNav* _sidebar = nullptr;
    QStackedLayout* _views = nullptr;
};
