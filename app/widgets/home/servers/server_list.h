#pragma once

#include <QListView>

class ServerListDelegate;
class ServerListModel;

// The scrolling list of server rows: a view over ServerListModel that paints only the rows
// on screen. A press on a row, or Enter/Space on the current one, emits rowActivated.
class ServerList : public QListView {
    Q_OBJECT

public:
    ServerList(ServerListModel* model, QWidget* parent);

    ServerListDelegate* delegate() const { return _delegate; }
    // Whether the focus came from the keyboard, so the current row shows the focus ring.
    bool focusVisible() const { return _focusVisible && hasFocus(); }

signals:
    void rowActivated(int row);

protected:
    // The selection is the selected server's rows and follows the model only; moving the
    // current row with the keys leaves it alone.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void followPointer(const QPoint& position);
    void selectRows(int first, int last);
    // Only the box counts, not the gap below it.
    int rowAt(const QPoint& position) const;

    ServerListModel* _model;
    ServerListDelegate* _delegate;
    int _pressedRow = -1;
    bool _focusVisible = false;
};
