#pragma once

#include <functional>

#include <QListView>

class ServerListDelegate;
class ServerListModel;

// The scrolling list of server rows: a view over ServerListModel that paints only the rows
// on screen. A press on a row, or Enter/Space on the current one, runs onTap with its row.
class ServerList : public QListView {
    Q_OBJECT

public:
    ServerList(ServerListModel* model, std::function<void(int)> onTap, QWidget* parent);

    ServerListDelegate* delegate() const { return _delegate; }
    // Whether the focus came from the keyboard, so the current row shows the focus ring.
    bool focusVisible() const { return _focusVisible && hasFocus(); }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void followPointer(const QPoint& position);
    // Only the box counts, not the gap below it.
    int rowAt(const QPoint& position) const;

    ServerListModel* _model;
    ServerListDelegate* _delegate;
    std::function<void(int)> _onTap;
    int _pressedRow = -1;
    bool _focusVisible = false;
};
