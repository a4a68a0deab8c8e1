#pragma once

#include <functional>

#include <QDir>
#include <QSize>
#include <QString>

class QWidget;

// The size of every whole-window picture.
inline constexpr QSize kWindow(1280, 720);

// Runs the event loop until condition holds; false when it still does not after 5 s.
bool waitFor(const std::function<bool()>& condition);

// Shows the widget, lets it lay out and paint, and writes what it shows to folder/name as PNG.
// Prints the file written, or why not; false on failure.
bool saveScreenshot(QWidget& widget, const QDir& folder, const QString& name);
