// SPDX-License-Identifier: MIT
#pragma once

#include "shell/core/window_definition.h"

namespace inkveil {

/// The overlay: borderless and transparent over the whole monitor, showing the start page.
casement::WindowDefinition main_window_definition();

}  // namespace inkveil
