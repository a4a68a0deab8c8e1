/*
 * Builds an image box from the logo pixmap in the parent's scope; without assets it passes a null
 * pixmap, so the caller gets a named widget either way.
 */
#include "app/widgets/common/product_logo.h"

#include "app/ui/image_box.h"
#include "app/ui/state_scope.h"
#include "app/widgets/common/app_assets.h"

ImageBox* productLogo(int side, QWidget* parent) {
    const AppAssets* assets = StateScope::read<AppAssets>(parent);
    auto* logo =
        new ImageBox(assets != nullptr ? assets->logo() : QPixmap(), QSize(side, side), parent);
    logo->setAccessibleName(QStringLiteral("Quillmere logo"));
    return logo;
}
