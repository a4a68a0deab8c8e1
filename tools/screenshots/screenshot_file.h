#pragma once

#include <QDir>
#include <QString>

class QWidget;

// Shows the widget, lets it lay out and paint, and writes what it shows to folder/name as PNG.
// Prints the file written, or why not; false on failure.
bool saveScreenshot(QWidget& widget, const QDir& folder, const QString& name);
