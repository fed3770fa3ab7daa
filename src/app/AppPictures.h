#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The program's own pictures, painted at run time so they stay sharp at any screen scale.
namespace AppPictures {
// A charging battery on a dusk-blue band, for the top of the current-entry dialog.
QPixmap battery(const QSize &size, qreal devicePixelRatio);
// The maker's word mark for the help window, 225 x 33.
QPixmap helpLogo(qreal devicePixelRatio);
// A round close mark for a 24 x 24 button.
QIcon closeIcon();
} // namespace AppPictures
