// SPDX-License-Identifier: MIT
#pragma once

// Xlib's types under their own definitions, so that the support headers need not include
// Xlib: its macros (None, Bool, Status...) break GoogleTest's headers that come after them.
// A test that uses Xlib itself includes <gtest/gtest.h> first.

struct _XDisplay;
struct _XImage;

namespace inkveil::e2e {

/// An X window id, the same type as Xlib's Window.
using WindowId = unsigned long;
/// A keysym, the same type as Xlib's KeySym (XK_m and so on from <X11/keysym.h>).
using KeySymbol = unsigned long;
/// Xlib's Display.
using XDisplay = _XDisplay;

}  // namespace inkveil::e2e
