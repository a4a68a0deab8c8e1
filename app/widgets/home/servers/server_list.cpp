/*
 * Turns mouse and keyboard input on the server rows into one signal, rowActivated, and keeps the
 * view's selection equal to what the model calls selected. Input moves the current row but not the
 * selection; that changes only when the model resets or reports changed data. Hovering is passed
 * on to the delegate, which does the painting. The gaps between rows count as no row for hovering,
 * pressing and releasing alike.
 */
#include "app/widgets/home/servers/server_list.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "app/ui/focus_ring.h"
#include "app/ui/themed_scroll_bar.h"
#include "app/widgets/home/servers/server_list_delegate.h"
#include "app/widgets/home/servers/server_list_model.h"
#include "app/widgets/home/servers/server_list_tile.h"

namespace {

// Pixels scrolled per wheel step.
constexpr int kWheelStep = 48;

}  // namespace

ServerList::ServerList(ServerListModel* model, QWidget* parent)
    : QListView(parent), _model(model), _delegate(new ServerListDelegate(this)) {
    setModel(model);
    setItemDelegate(_delegate);
    // Lets the view measure one row and use that size for all, which keeps long lists fast but
    // requires every row to have the same height.
    setUniformItemSizes(true);
    // Rows span the list's width, laid out again when it changes.
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar keeps its room even when there is nothing to scroll, so rows keep their width.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBar(new ThemedScrollBar(Qt::Vertical, this));
    verticalScrollBar()->setSingleStep(kWheelStep);
    // Single selection so that screen readers hear which row is selected; the delegate paints
    // from the model, not from the selection.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is held, and hovering would not be
    // noticed.
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Servers"));

    // Connected after setModel(), because slots run in the order of connection: the view clears
    // its selection first, and the rows selected here then stay selected.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        _delegate->resetRows();
        // After a reset the same number may stand for another server, so a press begun before it
        // must not count as a tap.
        _pressedRow = -1;
        // The reset cleared the selection: only the selected server's rows take it again (the
        // list may hold tens of thousands).
        for (int row = 0; row < _model->rowCount(); ++row) {
            if (_model->isSelected(row)) {
                selectionModel()->select(_model->index(row), QItemSelectionModel::Select);
            }
        }
    });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                // An empty role list means that any role may have changed, so it is treated like a
                // change of the selection.
                if (roles.isEmpty() || roles.contains(ServerListModel::SelectedRole)) {
                    selectRows(first.row(), last.row());
                }
            });
    // A selected row's glow reaches past its own rectangle.
    connect(model, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
}

QItemSelectionModel::SelectionFlags ServerList::selectionCommand(const QModelIndex&,
                                                                 const QEvent*) const {
    // Clicks, arrow keys and setCurrentIndex() ask here what to select, and the answer is nothing.
    // Direct calls to the selection model do not pass through here, so they still work and may
    // select several rows despite the single selection mode.
    return QItemSelectionModel::NoUpdate;
}

void ServerList::selectRows(int first, int last) {
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = _model->index(row);
        const bool selected = _model->isSelected(row);
        // Rows already in the right state are skipped, which avoids needless selection signals.
        if (selectionModel()->isSelected(index) != selected) {
            selectionModel()->select(
                index, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
        }
    }
}

int ServerList::rowAt(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) {
        return -1;
    }
    const QRect rect = visualRect(index);
    // The item's rectangle includes the gap below the tile. Offsets from 0 to height - 1 are on
    // the tile; an offset equal to the height is already in the gap and gives -1.
    return position.y() - rect.top() < ServerListTile::height() ? index.row() : -1;
}

void ServerList::followPointer(const QPoint& position) {
    const int row = rowAt(position);
    // The value -1 passes through as well, so moving into a gap ends the hover.
    _delegate->setHoveredRow(row);
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ServerList::mouseMoveEvent(QMouseEvent* event) {
    followPointer(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

void ServerList::mousePressEvent(QMouseEvent* event) {
    // Another button, a gap or the empty space below the rows sets -1, which also cancels a press
    // already under way.
    _pressedRow = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    if (_pressedRow >= 0) {
        // Makes the row current, so that the keyboard continues from it; activation waits for the
        // release.
        setCurrentIndex(_model->index(_pressedRow));
    }
    event->accept();
}

void ServerList::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    // Press and release must hit the same row: pressing row 3 and releasing on row 5 does nothing.
    // The test for a valid row matters, since two misses would both be -1 and look equal.
    const bool tapped = event->button() == Qt::LeftButton && row >= 0 && row == _pressedRow;
    // Cleared before the signal, so that code run by it finds no press pending.
    _pressedRow = -1;
    event->accept();
    if (tapped) {
        emit rowActivated(row);
    }
}

void ServerList::leaveEvent(QEvent* event) {
    // No move event follows once the pointer has left, so the last row would otherwise stay
    // hovered.
    _delegate->setHoveredRow(-1);
    QListView::leaveEvent(event);
}

void ServerList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (currentIndex().isValid()) {
                emit rowActivated(currentIndex().row());
            }
            // Accepted even when no row is current, so these keys do not travel on to the parent
            // widget.
            event->accept();
            return;
        default:
            QListView::keyPressEvent(event);
    }
}

void ServerList::focusInEvent(QFocusEvent* event) {
    _focusVisible = FocusRing::showsFor(event->reason());
    // Gives Enter and Space a row to act on as soon as the list has focus. The row becomes current
    // without being selected, and an existing current row is kept.
    if (!currentIndex().isValid() && _model->rowCount() > 0) {
        setCurrentIndex(_model->index(0));
    }
    QListView::focusInEvent(event);
    // The ring belongs to the current row, which is painted in the viewport, so that is what needs
    // repainting.
    viewport()->update();
}

void ServerList::focusOutEvent(QFocusEvent* event) {
    _focusVisible = false;
    QListView::focusOutEvent(event);
    viewport()->update();
}
