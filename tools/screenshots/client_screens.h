#pragma once

#include <QDir>

class AppAssets;

// Renders the signed-in screens and the loading screen in each of their states to PNG files
// in `out`, on canned backends (no network). False when a file could not be written.
bool renderClientScreens(const QDir& out, AppAssets& assets);
