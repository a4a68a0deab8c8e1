#pragma once

#include <map>
#include <memory>

#include <QAbstractItemDelegate>
#include <QHash>
#include <QPixmap>

#include "app/ui/glow_cache.h"

class ServerListTileState;
class ServerList;

// Paints the rows of ServerListModel as ServerListTiles and the groups' headings. Row states (hover
// and the 150 ms look changes) are made for rows as they are first painted; the view tells it where
// the pointer is.
class ServerListDelegate : public QAbstractItemDelegate {
    Q_OBJECT

public:
    explicit ServerListDelegate(ServerList* view);
    ~ServerListDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row under the pointer, -1 for none.
    void setHoveredRow(int row);
    int hoveredRow() const { return _hoveredRow; }
    // The row whose star the list's star button covers, -1 for none: its star is not painted
    // twice.
    void setStarButtonRow(int row);
    // Forgets every row's state, when the rows are replaced.
    void resetRows();
    // How many rows have a state; stays near the number on screen.
    int rowStates() const { return static_cast<int>(_states.size()); }

private:
    ServerListTileState& stateFor(int row, bool isSelected) const;
    const QPixmap& flagFor(const QString& country, qreal devicePixelRatio) const;
    void pruneStates() const;

    ServerList* _view;
    int _hoveredRow = -1;
    int _starButtonRow = -1;
    mutable std::map<int, std::unique_ptr<ServerListTileState>> _states;
    mutable QHash<QString, QPixmap> _flags;  // by country text
    mutable GlowCache _glows{2};
};
