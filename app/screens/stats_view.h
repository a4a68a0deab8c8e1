#pragma once

#include <array>
#include <chrono>
#include <optional>

#include <QWidget>

class CurrentServerCard;
class StatCard;
class TextLabel;
class VpnProvider;

// The third view of the home screen: duration, received and sent totals while connected,
// with the server in use; placeholders and a hint to connect otherwise.
class StatsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 32;

    explicit StatsView(QWidget* parent);

    // "Last handshake: 12 s ago"; empty when there is none to show.
    static QString lastHandshakeText(std::optional<std::chrono::seconds> age);

    TextLabel* subtitle() const { return _subtitle; }
    StatCard* card(int index) const { return _cards[static_cast<size_t>(index)]; }
    // Under the cards while connected and the host reports a handshake.
    TextLabel* lastHandshake() const { return _lastHandshake; }
    // The "Current Server" heading and card; hidden unless connected with a server.
    QWidget* currentServerSection() const { return _currentServer; }
    CurrentServerCard* currentServerCard() const { return _serverCard; }

private:
    void refresh();

    VpnProvider* _vpn = nullptr;
    TextLabel* _subtitle = nullptr;
    std::array<StatCard*, 3> _cards{};
    TextLabel* _lastHandshake = nullptr;
    QWidget* _currentServer = nullptr;
    CurrentServerCard* _serverCard = nullptr;
};
