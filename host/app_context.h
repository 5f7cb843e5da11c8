// SPDX-License-Identifier: MIT
#pragma once

#include <expected>

#include "shell/core/app_context.h"

namespace inkveil {

/// Inkveil's whole configuration, from constants. Fails only if the version text does not
/// parse or the open-link pattern does not compile.
std::expected<casement::AppContext, casement::Error> build_app_context();

}  // namespace inkveil
