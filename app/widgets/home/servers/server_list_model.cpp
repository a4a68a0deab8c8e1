/*
 * Holds the rows and the selected id, and tells the view what to refresh. A new list resets the
 * whole model, while a new selection signals only the rows carrying the old or the new id. The id
 * is stored apart from the list, so it outlives setServers and may match no row at all.
 */
#include "app/widgets/home/servers/server_list_model.h"

#include <utility>

ServerListModel::ServerListModel(QObject* parent) : QAbstractListModel(parent) {}

void ServerListModel::setServers(std::vector<VpnServer> servers) {
    if (servers == _servers) {
        return;
    }
    beginResetModel();
    _servers = std::move(servers);
    endResetModel();
}

void ServerListModel::setSelectedId(std::optional<std::string> id) {
    if (id == _selectedId) {
        return;
    }
    // The new id must be in place before the signals go out, because listeners call isSelected
    // while handling them.
    std::optional<std::string> previous = std::exchange(_selectedId, std::move(id));
    markRowsOf(previous);
    markRowsOf(_selectedId);
}

void ServerListModel::markRowsOf(const std::optional<std::string>& id) {
    if (!id) {
        return;
    }
    for (size_t row = 0; row < _servers.size(); ++row) {
        // The loop goes on after a match, since several rows can share an id.
        if (_servers[row].id() == *id) {
            const QModelIndex changed = index(static_cast<int>(row));
            emit dataChanged(changed, changed, {SelectedRole});
        }
    }
}

bool ServerListModel::isSelected(int row) const {
    // With an id set, the row must be in range, as serverAt doesn't check it.
    return _selectedId && serverAt(row).id() == *_selectedId;
}

int ServerListModel::rowCount(const QModelIndex& parent) const {
    // A list has no nested rows, so a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(_servers.size());
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const VpnServer& server = serverAt(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(server.name());
        case Qt::AccessibleTextRole:
            return QStringLiteral("%1, %2, load %3%")
                .arg(QString::fromStdString(server.name()),
                     QString::fromStdString(server.country()))
                .arg(server.load());
        case SelectedRole:
            return isSelected(index.row());
        default:
            return {};
    }
}
