// SPDX-License-Identifier: MIT
#pragma once

#include "shell/core/icon.h"

namespace inkveil {

/// The icon that every window of the program gets: the 16 x 16 image of icons/icon.ico, a
/// white pencil on a blue badge, as top-down RGBA with straight alpha.
casement::DefaultWindowIcon default_window_icon();

}  // namespace inkveil
