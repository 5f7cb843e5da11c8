// SPDX-License-Identifier: MIT
#include "main_window.h"

#include "product.h"

namespace inkveil {

// Describes the window labelled "main": it opens index.html under the product name, is fullscreen
// and transparent, is not resizable and has an 800 × 600 size set alongside.
casement::WindowDefinition main_window_definition() {
    casement::WindowDefinition window;
    window.label = "main";
    window.url = casement::PagePath{"index.html"};
    window.title = std::string(product_name);
    window.width = 800;
    window.height = 600;
    window.resizable = false;
    window.fullscreen = true;
    window.transparent = true;
    return window;
}

}  // namespace inkveil
