#pragma once

class ImageBox;
class QWidget;

// The product logo, side by side pixels, from the AppAssets the parent's scope provides
// (empty without one), named for screen readers.
ImageBox* productLogo(int side, QWidget* parent);
