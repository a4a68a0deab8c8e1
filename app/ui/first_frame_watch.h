#pragma once

#include <QObject>

class QWidget;

// Tells once that a widget's first frame is on screen: firstFrame() comes from the event loop
// after the widget's first paint, never from inside it.
class FirstFrameWatch : public QObject {
    Q_OBJECT

public:
    explicit FirstFrameWatch(QWidget* widget);

signals:
    void firstFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _widget;
};
