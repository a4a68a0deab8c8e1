#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>

#include "app/models/vpn_server.h"

// The rows of the server list: the filtered catalogue and which server is selected. The view
// paints only the rows on screen, so a catalogue of thousands costs no more than a dozen.
class ServerListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        SelectedRole = Qt::UserRole + 1,  // bool: the row's server is the selected one
    };

    explicit ServerListModel(QObject* parent = nullptr);

    // Resets the rows only when the list differs from the one shown.
    void setServers(std::vector<VpnServer> servers);
    // Rows are marked by id, so entries sharing an id are marked together.
    void setSelectedId(std::optional<std::string> id);

    const VpnServer& serverAt(int row) const { return _servers[static_cast<size_t>(row)]; }
    bool isSelected(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void markRowsOf(const std::optional<std::string>& id);

    std::vector<VpnServer> _servers;
    std::optional<std::string> _selectedId;
};
