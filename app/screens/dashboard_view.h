#pragma once

#include <QWidget>

class ConnectionPanel;
class ErrorBanner;
class VpnProvider;

// The first view of the home screen: the connection panel, under an error banner while the
// last operation failed and nothing is connected or under way. Follows VpnProvider.
class DashboardView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 32;
    static constexpr int kBannerGap = 16;

    explicit DashboardView(QWidget* parent);

    ConnectionPanel* panel() const { return _panel; }
    ErrorBanner* banner() const { return _banner; }

private:
    void refresh();
    void retry();

    VpnProvider* _vpn = nullptr;
    ErrorBanner* _banner = nullptr;
    QWidget* _bannerGap = nullptr;
    ConnectionPanel* _panel = nullptr;
};
