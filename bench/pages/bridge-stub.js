// SPDX-License-Identifier: MIT
// Stands in for the shell's bridge when the page runs in a plain browser, so that the drawing
// script loads as it does in the program: every window operation and the shortcut
// registration resolve at once, and the monitor is 1920x1080. Once the page has loaded, its
// title becomes "inkveil-bench-loaded": the browser shows it as its window's title, which is
// what the benchmark waits for.
(() => {
  'use strict';
  const done = () => Promise.resolve(null);
  const monitor = {
    name: 'bench',
    size: { width: 1920, height: 1080 },
    position: { x: 0, y: 0 },
    scaleFactor: 1,
  };
  window.__CASEMENT__ = {
    globalShortcut: { register: done, unregister: done },
    window: {
      appWindow: { show: done, hide: done, setFocus: done, close: done },
      currentMonitor: () => Promise.resolve(monitor),
    },
  };
  window.addEventListener('load', () => {
    document.title = 'inkveil-bench-loaded';
  });
})();
