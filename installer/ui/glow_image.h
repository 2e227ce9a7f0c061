// The backdrop's glow: a white disc of 1000 x 1000 pixels whose opacity falls linearly from
// its centre (255) to 0 at radius 500 and beyond.
#pragma once

#include "installer/app/gui/image_decoder.h"

namespace ovra::zenkard {

Image MakeGlowImage();

}  // namespace ovra::zenkard
