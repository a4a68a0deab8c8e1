#pragma once

#include <QWidget>

class CircularProgress;

// The whole window with one spinning progress indicator in its centre, shown while a sign-in
// or the session restore runs.
class LoadingScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr int kIndicatorSize = 36;

    explicit LoadingScreen(QWidget* parent);

    CircularProgress* indicator() const { return _indicator; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CircularProgress* _indicator = nullptr;
};
