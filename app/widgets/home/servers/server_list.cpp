/*
 * Turns pointer and key input on a Qt list view into row activations and favourite toggles, and
 * keeps one real button standing over the current row's star. The model decides what is selected:
 * its resets and changes are copied into the view's selection, which clicks and keys leave alone.
 * Pointer handlers turn a position into a row with rowAt, and a press counts only if the release
 * lands on the same row. Events that move, resize or alter the current row end in placeStar, which
 * also tells the delegate which star not to paint.
 */
#include "app/widgets/home/servers/server_list.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "app/ui/focus_ring.h"
#include "app/ui/icon_button.h"
#include "app/ui/themed_scroll_bar.h"
#include "app/widgets/home/servers/server_list_delegate.h"
#include "app/widgets/home/servers/server_list_model.h"
#include "app/widgets/home/servers/server_list_tile.h"

namespace {

// Pixels scrolled per wheel step.
constexpr int kWheelStep = 48;

}  // namespace

ServerList::ServerList(ServerListModel* model, QWidget* parent)
    : QListView(parent)
    , _model(model)
    , _delegate(new ServerListDelegate(this))
    // A sibling, not a child of the viewport: screen readers see a list's cells only, not
    // widgets inside it. Made right after the list, so it is the list's next Tab stop.
    , _star(new IconButton(ServerListTile::starIcon(false), QString(), parent)) {
    // Must come before the connects below: it creates the selection model they use, and it
    // connects the view's own reset handling first, so that has run when the slots here do.
    setModel(model);
    setItemDelegate(_delegate);
    // Holds because the delegate's sizeHint gives headings and servers the same size; a row of
    // another height would be laid out wrongly.
    setUniformItemSizes(true);
    // Rows span the list's width, laid out again when it changes.
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar keeps its room even when there is nothing to scroll, so rows keep their width.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBar(new ThemedScrollBar(Qt::Vertical, this));
    // The step belongs to the bar object, so it is set after the new bar is in place.
    verticalScrollBar()->setSingleStep(kWheelStep);
    // Single selection so that screen readers hear which row is selected; the delegate paints
    // from the model, not from the selection.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a button is held and the hover would not follow
    // the pointer.
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Servers"));

    _star->hide();
    // placeStar keeps the button on the current row, so a click on it means that row.
    connect(_star, &IconButton::clicked, this, [this] {
        if (currentIndex().isValid()) {
            emit favouriteToggled(currentIndex().row());
        }
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        _delegate->resetRows();
        // Row numbers now stand for other servers, so a release after the reset must not activate
        // one. _pressedStar can stay, as it counts only together with a pressed row.
        _pressedRow = -1;
        // The reset cleared the selection: only the selected server's rows take it again (the
        // list may hold tens of thousands).
        for (int row = 0; row < _model->rowCount(); ++row) {
            if (_model->isSelected(row)) {
                // Select adds to the selection without clearing it, so a server in both the recent
                // group and the catalogue gets both its rows selected.
                selectionModel()->select(_model->index(row), QItemSelectionModel::Select);
            }
        }
    });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                // An empty role list means that any role may have changed. A change of favourites
                // alone is skipped here.
                if (roles.isEmpty() || roles.contains(ServerListModel::SelectedRole)) {
                    selectRows(first.row(), last.row());
                }
            });
    // A selected row's glow reaches past its own rectangle.
    connect(model, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    // A changed favourite needs another icon, colour and accessible name on the button.
    connect(model, &QAbstractItemModel::dataChanged, this, &ServerList::placeStar);
    connect(model, &QAbstractItemModel::modelReset, this, &ServerList::placeStar);
}

QString ServerList::starName(const QString& serverName, bool isFavourite) {
    return isFavourite ? QStringLiteral("Remove %1 from favourites").arg(serverName)
                       : QStringLiteral("Add %1 to favourites").arg(serverName);
}

void ServerList::setStarsShown(bool shown) {
    _starsShown = shown;
    placeStar();
    viewport()->update();
}

// Works out the button's square from the same starCentre the painted star uses, then either hands
// the current row's star to the button or gives it back to the delegate.
void ServerList::placeStar() {
    const QModelIndex current = currentIndex();
    const QRect rect = current.isValid() ? visualRect(current) : QRect();
    const QPointF centre = ServerListTile::starCentre(
        QRectF(rect.left(), rect.top(), rect.width(), ServerListTile::height()));
    const QRect button(qRound(centre.x() - IconButton::kSide / 2.0),
                       qRound(centre.y() - IconButton::kSide / 2.0), IconButton::kSide,
                       IconButton::kSide);
    // The whole square has to fit in the viewport, since a sibling is not clipped by it. An
    // invalid current row yields a meaningless square, but the test for it hides the button
    // anyway.
    if (!_starsShown || !isVisible() || !current.isValid() || _model->isHeading(current.row()) ||
        !viewport()->rect().contains(button)) {
        _delegate->setStarButtonRow(-1);
        _star->hide();
        return;
    }
    const int row = current.row();
    const bool favourite = _model->isFavourite(row);
    _star->setIcon(ServerListTile::starIcon(favourite));
    _star->setColor(ServerListTile::starColor(favourite));
    _star->setAccessibleName(starName(current.data().toString(), favourite));
    // mapTo needs an ancestor of the viewport; the button's parent is one because the list was
    // given the same parent.
    _star->move(viewport()->mapTo(_star->parentWidget(), button.topLeft()));
    _delegate->setStarButtonRow(row);
    _star->show();
    _star->raise();
}

// Hit-tests a circle as wide as the button by comparing squared distances. With a reach of 20, an
// offset of (12, 16) gives 144 + 256 = 400 and still counts.
bool ServerList::onStar(const QPoint& position, int row) const {
    if (!_starsShown || row < 0 || _model->isHeading(row)) {
        return false;
    }
    const QRect rect = visualRect(_model->index(row));
    const QPointF centre = ServerListTile::starCentre(
        QRectF(rect.left(), rect.top(), rect.width(), ServerListTile::height()));
    const QPointF offset = QPointF(position) - centre;
    const qreal reach = IconButton::kSide / 2.0;
    return QPointF::dotProduct(offset, offset) <= reach * reach;
}

void ServerList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    placeStar();
}

void ServerList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placeStar();
}

void ServerList::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    placeStar();
}

// Being a sibling, the button is not hidden along with the list.
void ServerList::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    placeStar();
}

// Scrolling moves the viewport's content but not the button, which has to be moved after it.
void ServerList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    placeStar();
}

// Consulted when the current row moves by setCurrentIndex or by keys, so neither touches the
// selection.
QItemSelectionModel::SelectionFlags ServerList::selectionCommand(const QModelIndex&,
                                                                 const QEvent*) const {
    return QItemSelectionModel::NoUpdate;
}

// Takes an inclusive range and writes only the rows that differ from the model.
void ServerList::selectRows(int first, int last) {
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = _model->index(row);
        const bool selected = _model->isSelected(row);
        if (selectionModel()->isSelected(index) != selected) {
            selectionModel()->select(
                index, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
        }
    }
}

// Gives -1 for empty space, a heading or the gap: offsets from the row's top count from 0 up to,
// but not including, the box height.
int ServerList::rowAt(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) {
        return -1;
    }
    const QRect rect = visualRect(index);
    if (_model->isHeading(index.row())) {
        return -1;
    }
    return position.y() - rect.top() < ServerListTile::height() ? index.row() : -1;
}

void ServerList::followPointer(const QPoint& position) {
    const int row = rowAt(position);
    _delegate->setHoveredRow(row);
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ServerList::mouseMoveEvent(QMouseEvent* event) {
    followPointer(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

// The base class is not called, so its own press handling does not run. Making the row current can
// bring the star button under the pointer, yet the release still comes here, as Qt sends it to the
// widget that took the press.
void ServerList::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    _pressedRow = event->button() == Qt::LeftButton ? rowAt(position) : -1;
    _pressedStar = onStar(position, _pressedRow);
    if (_pressedRow >= 0) {
        setCurrentIndex(_model->index(_pressedRow));
    }
    event->accept();
}

void ServerList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    const int row = rowAt(position);
    const bool tapped = event->button() == Qt::LeftButton && row >= 0 && row == _pressedRow;
    // Both ends of the click must be on the star; a press on it released elsewhere in the row's
    // box activates the row.
    const bool starred = tapped && _pressedStar && onStar(position, row);
    // Cleared before the signals, so a slot that changes the rows finds no press pending.
    _pressedRow = -1;
    _pressedStar = false;
    event->accept();
    if (starred) {
        emit favouriteToggled(row);
    } else if (tapped) {
        emit rowActivated(row);
    }
}

void ServerList::leaveEvent(QEvent* event) {
    _delegate->setHoveredRow(-1);
    QListView::leaveEvent(event);
}

void ServerList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (currentIndex().isValid() && !_model->isHeading(currentIndex().row())) {
                emit rowActivated(currentIndex().row());
            }
            event->accept();
            return;
        default:
            QListView::keyPressEvent(event);
    }
}

void ServerList::focusInEvent(QFocusEvent* event) {
    _focusVisible = FocusRing::showsFor(event->reason());
    // Gives Enter and Space a row to act on at once; an empty list has no first server row and
    // stays without one.
    if (!currentIndex().isValid() && _model->firstServerRow() >= 0) {
        setCurrentIndex(_model->index(_model->firstServerRow()));
    }
    QListView::focusInEvent(event);
    viewport()->update();
}

void ServerList::focusOutEvent(QFocusEvent* event) {
    _focusVisible = false;
    QListView::focusOutEvent(event);
    viewport()->update();
}
