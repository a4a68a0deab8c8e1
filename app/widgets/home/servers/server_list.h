#pragma once

#include <QListView>

class IconButton;
class ServerListDelegate;
class ServerListModel;

// The scrolling list of server rows: a view over ServerListModel that paints only the rows
// on screen. A press on a row, or Enter/Space on the current one, emits rowActivated; a press
// on a row's star emits favouriteToggled. The current row's star is a real button (the next
// stop of Tab after the list, named for what it does), so the keyboard and screen readers
// reach it; the other rows' stars are painted.
class ServerList : public QListView {
    Q_OBJECT

public:
    ServerList(ServerListModel* model, QWidget* parent);

    ServerListDelegate* delegate() const { return _delegate; }
    // Whether the focus came from the keyboard, so the current row shows the focus ring.
    bool focusVisible() const { return _focusVisible && hasFocus(); }
    // Without a place to keep favourites there are no stars.
    void setStarsShown(bool shown);
    bool starsShown() const { return _starsShown; }
    // The star button of the current row, a sibling of the list standing over it; hidden while
    // no server row is current and in full view.
    IconButton* starButton() const { return _star; }
    // Whether position is on the star of the row there.
    bool onStar(const QPoint& position, int row) const;

    static QString starName(const QString& serverName, bool isFavourite);

signals:
    void rowActivated(int row);
    void favouriteToggled(int row);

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
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followPointer(const QPoint& position);
    void selectRows(int first, int last);
    // Only the box counts, not the gap below it.
    int rowAt(const QPoint& position) const;
    // Moves the star button onto the current row and names it after the row's server.
    void placeStar();

    ServerListModel* _model;
    ServerListDelegate* _delegate;
    IconButton* _star;
    int _pressedRow = -1;
    bool _pressedStar = false;
    bool _starsShown = true;
    bool _focusVisible = false;
};
