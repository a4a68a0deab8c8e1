#pragma once

#include <functional>

#include <QString>
#include <QWidget>

class ActionButton;
class TextLabel;

// A red strip with a warning sign, a message and "Retry", above the dashboard's panel; amber
// while it warns about a connection that is up but does not carry traffic.
class ErrorBanner : public QWidget {
    Q_OBJECT

public:
    enum class Tone { error, warning };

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
    void setTone(Tone tone);
    Tone tone() const { return _tone; }
    // The action's label: "Retry" unless set otherwise.
    void setActionLabel(const QString& label);
    ActionButton* retryButton() const { return _retry; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color() const;

    Tone _tone = Tone::error;
    TextLabel* _message = nullptr;
    ActionButton* _retry = nullptr;
};
