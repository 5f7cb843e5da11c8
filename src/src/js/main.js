// SPDX-License-Identifier: MIT
// The overlay's behaviour: a monitor-sized canvas for freehand strokes, the
// keys that recolour, wipe and close, and the hot key that shows and hides the
// window. State lives in page globals; the host is reached only through the
// bridge object that the shell puts in the page before any script runs.
"use strict";

var clickX = [];
var clickY = [];
var clickDrag = [];
var quillmark;
var colors = [
  "FFA300",
  "000000",
  "FFFFFF",
  "1D2B53",
  "FF004D",
  "7E2553",
  "C2C3C7",
  "FFEC27",
  "29ADFF",
];
var colorSet = 0;
var showing = false;
var canvas;
var context;

var bridge = window.__CASEMENT__;
var registerShortcut = bridge.globalShortcut.register.bind(bridge.globalShortcut);
var appWindow = bridge.window.appWindow;
var currentMonitor = bridge.window.currentMonitor.bind(bridge.window);

function addClick(x, y, dragging) {
  clickX.push(x);
  clickY.push(y);
  clickDrag.push(dragging);
}

function redraw() {
  // Space or Escape may arrive before the monitor has answered; with no canvas
  // yet there is nothing to draw.
  if (!canvas) {
    return;
  }
  // Resetting the width clears the bitmap and every context setting.
  canvas.width = canvas.width;
  context.fillStyle = "rgba(255,255,255,0)";
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.strokeStyle = "#" + colors[colorSet];
  context.lineJoin = "round";
  context.lineWidth = 8;
  for (var i = 0; i < clickX.length; i++) {
    context.beginPath();
    if (clickDrag[i] && i > 0) {
      context.moveTo(clickX[i - 1], clickY[i - 1]);
    } else {
      // A one-pixel segment, so that a point that starts a stroke shows as a dot.
      context.moveTo(clickX[i] - 1, clickY[i]);
    }
    context.lineTo(clickX[i], clickY[i]);
    // Closing the path turns both segment ends into round joins.
    context.closePath();
    context.stroke();
  }
}

function colorChange(value) {
  colorSet = value;
  clear();
}

function clear() {
  clickX = [];
  clickY = [];
  clickDrag = [];
}

function eventX(event) {
  return event.pageX - canvas.offsetLeft;
}

function eventY(event) {
  return event.pageY - canvas.offsetTop;
}

function onMouseDown(event) {
  quillmark = true;
  addClick(eventX(event), eventY(event));
  redraw();
}

function onMouseMove(event) {
  if (quillmark) {
    addClick(eventX(event), eventY(event), true);
    redraw();
  }
}

function onMouseUp() {
  quillmark = false;
}

function createCanvas(monitor) {
  canvas = document.createElement("canvas");
  canvas.setAttribute("width", monitor.size.width);
  canvas.setAttribute("height", monitor.size.height);
  canvas.setAttribute("id", "quillmark");
  document.getElementById("canvasDiv").appendChild(canvas);
  context = canvas.getContext("2d");
  $("#quillmark").mousedown(onMouseDown).mousemove(onMouseMove).mouseup(onMouseUp);
}

function onKeyDown(event) {
  event.preventDefault();
  // Colours go by the character the key produces, so the digit row and the
  // number pad both pick; any leading digit, "0" included, ends here.
  var digits = /^[0-9]+/.exec(event.key);
  if (digits) {
    var n = parseInt(digits[0], 10);
    if (n >= 1 && n <= colors.length) {
      colorChange(n - 1);
    }
    return;
  }
  switch (event.code) {
    case "Escape":
    case "Esc":
      currentMonitor().then(function () {
        appWindow.close();
      });
      // falls through: the drawing is wiped at once, without waiting for the close.
    case "Space":
      clear();
      redraw();
      break;
  }
}

function blockWheel(event) {
  event.preventDefault();
}

function toggleOverlay() {
  // The monitor's answer itself is not used: the request waits for it only.
  // `showing` is read at the press and written once the answer has come.
  if (!showing) {
    currentMonitor().then(function () {
      appWindow.show();
      showing = true;
      appWindow.setFocus();
    });
  } else {
    currentMonitor().then(function () {
      appWindow.hide();
      showing = false;
    });
  }
}

registerShortcut("CommandOrControl+Shift+M", toggleOverlay);

$(document).ready(function () {
  window.addEventListener("keydown", onKeyDown);
  var drawingArea = document.getElementById("canvasDiv");
  drawingArea.onwheel = blockWheel;
  drawingArea.onmousewheel = blockWheel;
  currentMonitor().then(function (monitor) {
    // Without a monitor there is nothing to size the canvas by: the window
    // then stays shown without one, as when the query fails.
    if (!monitor) {
      return;
    }
    createCanvas(monitor);
    appWindow.hide();
  });
});
