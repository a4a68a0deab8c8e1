/*
 * Draws each server row through a short-lived ServerListTile, supplying what has to last between
 * paints: the row's animated look, a flag pixmap and a glow cache. States are keyed by row number,
 * so resetRows has to run when the rows are replaced. The view reports the hovered row and the row
 * under its star button; a change to either repaints the viewport, and paint then steers the
 * states to their new looks.
 */
#include "app/widgets/home/servers/server_list_delegate.h"

#include <cmath>

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/ui/focus_ring.h"
#include "app/widgets/home/servers/server_list.h"
#include "app/widgets/home/servers/server_list_model.h"
#include "app/widgets/home/servers/server_list_tile.h"
#include "app/widgets/home/servers/server_list_tile_state.h"

namespace {

// Past this many row states, those of rows at rest are dropped.
constexpr size_t kMaxRowStates = 128;

}  // namespace

ServerListDelegate::ServerListDelegate(ServerList* view)
    : QAbstractItemDelegate(view), _view(view) {}

// Defined here because the map's unique_ptrs need the complete ServerListTileState to delete it.
ServerListDelegate::~ServerListDelegate() = default;

// Rounds up to whole pixels, so the box and gap always fit: 60.5 + 8 would give 69.
QSize ServerListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    const int height =
        static_cast<int>(std::ceil(ServerListTile::height() + ServerListTile::style().rowGap));
    // Rows span the list.
    return {_view->viewport()->width(), height};
}

void ServerListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const auto* model = qobject_cast<const ServerListModel*>(index.model());
    if (model == nullptr) {
        return;
    }
    const int row = index.row();
    if (model->isHeading(row)) {
        ServerListTile::paintHeading(*painter, option.rect, index.data().toString());
        return;
    }
    const bool isSelected = model->isSelected(row);
    // Fetched before the hover is set and the look retargeted; a new state already starts in the
    // right look, so rows scrolled into view do not fade in.
    ServerListTileState& state = stateFor(row, isSelected);
    state.setHovered(row == _hoveredRow);
    state.animateTo(ServerListTileLook::of(isSelected, state.isHovered(), AppTheme::darkTheme()));

    const QRectF box(option.rect.left(), option.rect.top(), option.rect.width(),
                     ServerListTile::height());
    const VpnServer& server = model->serverAt(row);
    const QPixmap& flag =
        flagFor(QString::fromStdString(server.country()), painter->device()->devicePixelRatioF());
    ServerListTile(server, isSelected, model->isFavourite(row))
        .paint(*painter, box, state.currentLook(), flag, _glows,
               _view->starsShown() && row != _starButtonRow);

    // Drawn after the tile so that it lies on top, and only on the current row, which Qt marks
    // with State_HasFocus.
    if ((option.state & QStyle::State_HasFocus) && _view->focusVisible()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(FocusRing::color(), FocusRing::kWidth));
        painter->setBrush(Qt::NoBrush);
        const qreal radius = ServerListTile::style().radius;
        painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
        painter->restore();
    }
}

// Pointer moves within one row return early and cost no repaint.
void ServerListDelegate::setHoveredRow(int row) {
    if (row == _hoveredRow) {
        return;
    }
    _hoveredRow = row;
    _view->viewport()->update();
}

void ServerListDelegate::setStarButtonRow(int row) {
    if (row == _starButtonRow) {
        return;
    }
    _starButtonRow = row;
    _view->viewport()->update();
}

void ServerListDelegate::resetRows() {
    _states.clear();
    _hoveredRow = -1;
}

ServerListTileState& ServerListDelegate::stateFor(int row, bool isSelected) const {
    auto found = _states.find(row);
    if (found == _states.end()) {
        if (_states.size() >= kMaxRowStates) {
            // Pruning comes before the insertion, so the new state cannot be dropped. References
            // stay good when others are added, as the map holds pointers.
            pruneStates();
        }
        const ServerListTileLook look =
            ServerListTileLook::of(isSelected, row == _hoveredRow, AppTheme::darkTheme());
        found = _states.emplace(row, std::make_unique<ServerListTileState>(look, _view->viewport()))
                    .first;
    }
    return *found->second;
}

// Animating rows and the hovered one are kept, so the map can outgrow the limit for a while.
void ServerListDelegate::pruneStates() const {
    for (auto it = _states.begin(); it != _states.end();) {
        if (it->second->isAnimating() || it->first == _hoveredRow) {
            ++it;
        } else {
            it = _states.erase(it);
        }
    }
}

const QPixmap& ServerListDelegate::flagFor(const QString& country, qreal devicePixelRatio) const {
    auto found = _flags.find(country);
    // One pixmap is kept per country; painting at another pixel ratio, say 2 after 1, replaces it.
    if (found == _flags.end() || found->devicePixelRatio() != devicePixelRatio) {
        found = _flags.insert(country, ServerListTile::renderFlag(
                                           ServerListTileState::_countryFlag(country.toStdString()),
                                           devicePixelRatio));
    }
    return *found;
}
