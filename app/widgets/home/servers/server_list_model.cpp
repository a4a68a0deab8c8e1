/*
 * Presents the recent servers and the catalogue as one run of rows, and translates each row back
 * to its server. Different lists reset the model, while a new selection or set of favourites only
 * emits dataChanged for rows that stay where they are.
 */
#include "app/widgets/home/servers/server_list_model.h"

#include <utility>

ServerListModel::ServerListModel(QObject* parent) : QAbstractListModel(parent) {}

void ServerListModel::setServers(std::vector<VpnServer> servers, std::vector<VpnServer> recent) {
    if (servers == _servers && recent == _recent) {
        return;
    }
    beginResetModel();
    _servers = std::move(servers);
    _recent = std::move(recent);
    endResetModel();
}

void ServerListModel::setSelectedId(std::optional<std::string> id) {
    if (id == _selectedId) {
        return;
    }
    // The new id is stored before either signal, so listeners asking isSelected about the old rows
    // already get false.
    std::optional<std::string> previous = std::exchange(_selectedId, std::move(id));
    markRowsOf(previous);
    markRowsOf(_selectedId);
}

void ServerListModel::setFavouriteIds(std::unordered_set<std::string> ids) {
    if (ids == _favouriteIds) {
        return;
    }
    _favouriteIds = std::move(ids);
    // The whole range is announced, without working out which rows differ; an empty model has no
    // valid range to send.
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), {FavouriteRole});
    }
}

// Scans to the end, as a server can be in both the recent group and the catalogue.
void ServerListModel::markRowsOf(const std::optional<std::string>& id) {
    if (!id) {
        return;
    }
    for (int row = 0; row < rowCount(); ++row) {
        if (!isHeading(row) && serverAt(row).id() == *id) {
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed, {SelectedRole});
        }
    }
}

// Three recent servers give 5: a heading at row 0, servers at 1 to 3, a heading at 4, and the
// catalogue from row 5.
int ServerListModel::leadRows() const {
    return _recent.empty() ? 0 : static_cast<int>(_recent.size()) + 2;
}

bool ServerListModel::isHeading(int row) const {
    return leadRows() > 0 && (row == 0 || row == leadRows() - 1);
}

// Unchecked: the row must be in range and no heading. With three recent servers, row 2 is
// _recent[1] and row 7 is _servers[2].
const VpnServer& ServerListModel::serverAt(int row) const {
    if (row < leadRows()) {
        return _recent[static_cast<size_t>(row - 1)];
    }
    return _servers[static_cast<size_t>(row - leadRows())];
}

bool ServerListModel::isSelected(int row) const {
    // The heading test comes first because serverAt must not be called for one.
    return !isHeading(row) && _selectedId && serverAt(row).id() == *_selectedId;
}

bool ServerListModel::isFavourite(int row) const {
    return !isHeading(row) && _favouriteIds.count(serverAt(row).id()) > 0;
}

int ServerListModel::firstServerRow() const {
    return rowCount() == 0 ? -1 : (leadRows() > 0 ? 1 : 0);
}

int ServerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_servers.size()) + leadRows();
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const int row = index.row();
    if (isHeading(row)) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return QString::fromLatin1(row == 0 ? kRecentHeading : kAllHeading);
            case HeadingRole:
                return true;
            default:
                return {};
        }
    }
    const VpnServer& server = serverAt(row);
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(server.name());
        case Qt::AccessibleTextRole: {
            // Reads like "Name, Germany, load 42%", the last percent sign being literal.
            QString text = QStringLiteral("%1, %2, load %3%")
                               .arg(QString::fromStdString(server.name()),
                                    QString::fromStdString(server.country()))
                               .arg(server.load());
            if (isFavourite(row)) {
                text += QStringLiteral(", favourite");
            }
            return text;
        }
        case SelectedRole:
            return isSelected(row);
        case FavouriteRole:
            return isFavourite(row);
        case HeadingRole:
            return false;
        default:
            return {};
    }
}

Qt::ItemFlags ServerListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || isHeading(index.row())) {
        // Headings are neither enabled nor selectable, so the view's keys do not stop on them.
        return Qt::NoItemFlags;
    }
    return QAbstractListModel::flags(index);
}
