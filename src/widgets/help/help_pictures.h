#pragma once

// The compositions of the help pictures, built from the shared pieces.
// Internal to the help illustrations.

#include "widgets/help/help_illustration.h"
#include "widgets/help/help_illustration_pieces.h"

namespace help_pictures {

// The composition of `picture` in `colors` (its natural size, unscaled).
Piece buildPicture(HelpIllustration::Picture picture, const PictureColors& colors);

} // namespace help_pictures
