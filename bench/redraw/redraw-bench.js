// SPDX-License-Identifier: MIT
// Times the drawing script's own redraw() on its monitor-sized canvas, with 1,000, 5,000 and
// 20,000 points in strokes of 50. Loaded right after the drawing script. Each timed redraw
// comes at the start of an animation frame, as a mouse move's does, and ends with a
// one-pixel read of the canvas, so that the clock stops only once the drawing is done.
//
// In the program (the shell's bridge is there) the window is shown again after the load
// sequence has hidden it, the figures go to the host's "bench_result" command and the window
// closes. In a plain browser (the bridge stub) the figures become the page's title.
// Either way the text is "COUNT=MEDIAN/MIN/MAX ..." in milliseconds, or "error MESSAGE".
'use strict';

(() => {
  const COUNTS = [1000, 5000, 20000];
  const ROUNDS = 15;
  const POINTS_PER_STROKE = 50;
  const STEP = 6;
  const bridge = window.__CASEMENT__;
  const inProgram = Boolean(bridge.core);

  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

  async function until(condition, what, timeoutMs = 10000) {
    const deadline = performance.now() + timeoutMs;
    while (!condition()) {
      if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await pause(5);
    }
  }

  // A small seeded generator, so that every run draws the same strokes.
  function generator(seed) {
    let state = seed >>> 0;
    return () => {
      state = (state + 0x6d2b79f5) >>> 0;
      let t = state;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  // Strokes that wander across the canvas in steps of a few pixels, like a hand's.
  function fillPoints(count) {
    clear();
    const random = generator(count);
    const width = canvas.width;
    const height = canvas.height;
    let x = 0;
    let y = 0;
    let heading = 0;
    for (let i = 0; i < count; i++) {
      if (i % POINTS_PER_STROKE === 0) {
        x = width * (0.05 + 0.9 * random());
        y = height * (0.05 + 0.9 * random());
        heading = 2 * Math.PI * random();
        addClick(Math.round(x), Math.round(y));
        continue;
      }
      heading += 0.6 * (random() - 0.5);
      x = Math.min(width - 1, Math.max(0, x + STEP * Math.cos(heading)));
      y = Math.min(height - 1, Math.max(0, y + STEP * Math.sin(heading)));
      addClick(Math.round(x), Math.round(y), true);
    }
  }

  async function timeRedraws(count) {
    fillPoints(count);
    redraw();
    const times = [];
    for (let round = 0; round < ROUNDS; round++) {
      await nextFrame();
      const start = performance.now();
      redraw();
      context.getImageData(0, 0, 1, 1);
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    return `${count}=${median.toFixed(2)}/${times[0].toFixed(2)}/${times[times.length - 1].toFixed(2)}`;
  }

  async function measure() {
    await until(() => typeof canvas !== 'undefined' && canvas, 'the canvas');
    if (inProgram) {
      // The load sequence ends by hiding the window, and frames stop while it is hidden.
      await until(() => document.visibilityState === 'hidden', 'the window to hide');
      bridge.window.appWindow.show();
      bridge.window.appWindow.setFocus();
      await until(() => document.visibilityState === 'visible', 'the window to show');
    }
    await nextFrame();
    await nextFrame();
    const figures = [];
    for (const count of COUNTS) figures.push(await timeRedraws(count));
    clear();
    redraw();
    return figures.join(' ');
  }

  async function report(text) {
    if (inProgram) {
      await bridge.core.invoke('bench_result', { text });
      await bridge.window.appWindow.close();
    } else {
      document.title = `redraw ${text}`;
    }
  }

  window.addEventListener('load', () => {
    measure()
      .catch((error) => `error ${error && error.message ? error.message : error}`)
      .then(report);
  });
})();
