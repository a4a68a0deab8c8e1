#pragma once

#include <QtWidgets/QWidget>

namespace quillmere::engine {

// The engine's view: the root widget the app module fills. Reports every frame it paints,
// on screen or offscreen.
class EngineView : public QWidget {
    Q_OBJECT

public:
    EngineView();

    // Makes the view paint soon, offscreen when it cannot be shown (a hidden host window).
    void forceRedraw();

signals:
    void framePainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isOnScreen() const;
    void renderOffscreen();
};

}  // namespace quillmere::engine
