#pragma once

#include <QPointer>
#include <string>

#include <QString>

#include "app/widgets/home/servers/server_list_tile_look.h"

class QWidget;
class Tween;

// The live state of one server row: whether the pointer is over it, and the 150 ms move of
// its box from the look it had to the look it now has. Made when a row is first painted and
// dropped when the list's rows are replaced.
class ServerListTileState {
public:
    // `canvas` is the widget the row is painted on; it repaints while the look moves.
    ServerListTileState(const ServerListTileLook& initial, QWidget* canvas);
    ~ServerListTileState();
    ServerListTileState(const ServerListTileState&) = delete;
    ServerListTileState& operator=(const ServerListTileState&) = delete;

    bool isHovered() const { return _isHovered; }
    void setHovered(bool hovered) { _isHovered = hovered; }
    // Starts the move towards `target` unless the row is already heading there.
    void animateTo(const ServerListTileLook& target);
    // The look to paint now.
    ServerListTileLook currentLook() const;
    bool isAnimating() const;

    // A flag emoji for a country text: the first key of the flag table found inside the text,
    // ignoring case; the globe when none is.
    static QString _countryFlag(const std::string& country);

private:
    bool _isHovered = false;
    ServerListTileLook _from;
    ServerListTileLook _to;
    // 0 at _from, 1 at _to. A child of the canvas, which may go first.
    QPointer<Tween> _progress;
};
