#pragma once

#include <functional>

#include <QString>
#include <QWidget>

class ActionButton;
class TextLabel;

// A red strip with a warning sign, a message and "Retry", above the dashboard's panel.
class ErrorBanner : public QWidget {
    Q_OBJECT

public:
    struct Style {
        qreal paddingX = 16;
        qreal paddingY = 8;
        qreal radius = 12;
        qreal fillOpacity = 0.12;
        qreal borderOpacity = 0.40;
        qreal iconSize = 24;
        qreal iconGap = 8;
    };
    static const Style& style();

    ErrorBanner(std::function<void()> onRetry, QWidget* parent);

    void setMessage(const QString& message);
    QString message() const;
    ActionButton* retryButton() const { return _retry; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextLabel* _message = nullptr;
    ActionButton* _retry = nullptr;
};
