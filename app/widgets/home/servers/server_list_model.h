#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <QAbstractListModel>

#include "app/models/vpn_server.h"

// The rows of the server list: the filtered catalogue, which server is selected and which are
// favourites. With recent servers it starts with a "Recent" group of them, then an "All
// servers" heading over the catalogue. The view paints only the rows on screen, so a
// catalogue of thousands costs no more than a dozen.
class ServerListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        SelectedRole = Qt::UserRole + 1,  // bool: the row's server is the selected one
        FavouriteRole,                    // bool: the row's server is a favourite
        HeadingRole,                      // bool: the row is a group's heading, not a server
    };

    static constexpr const char* kRecentHeading = "Recent";
    static constexpr const char* kAllHeading = "All servers";

    explicit ServerListModel(QObject* parent = nullptr);

    // Resets the rows only when the lists differ from the ones shown.
    void setServers(std::vector<VpnServer> servers, std::vector<VpnServer> recent = {});
    // Rows are marked by id, so entries sharing an id are marked together.
    void setSelectedId(std::optional<std::string> id);
    void setFavouriteIds(std::unordered_set<std::string> ids);

    bool isHeading(int row) const;
    // The server of a row that is not a heading.
    const VpnServer& serverAt(int row) const;
    bool isSelected(int row) const;
    bool isFavourite(int row) const;
    // The first row that is a server, -1 for none.
    int firstServerRow() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void markRowsOf(const std::optional<std::string>& id);
    // Rows before the catalogue's first: the recent group and both headings, or none.
    int leadRows() const;

    std::vector<VpnServer> _servers;
    std::vector<VpnServer> _recent;
    std::optional<std::string> _selectedId;
    std::unordered_set<std::string> _favouriteIds;
};
