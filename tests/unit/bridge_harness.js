// SPDX-License-Identifier: MIT
//
// Runs a window's init script (its path is the first argument, its frame key the second) in a
// stand-in page under node, plays the shell's part by calling the callbacks that the posted
// messages name, and checks what the page sees. Then prints every posted text as one line of
// JSON, [what, text], for the caller to route. Exits non-zero on the first failed check.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const vm = require('node:vm');

const frameKey = process.argv[3];
const posted = [];
let what = 'before load';
let postFails = false;
const listeners = [];

globalThis.window = globalThis;
window.location = { href: 'casement://localhost/index.html' };
window.document = {
  readyState: 'loading',
  addEventListener: (type, listener, options) => listeners.push({ type, listener, options }),
};
window.webkit = {
  messageHandlers: {
    casement: {
      postMessage: (text) => {
        if (postFails) throw new Error('the handler is gone');
        assert.equal(typeof text, 'string');
        assert.ok(text.startsWith(frameKey), 'every text begins with the frame key');
        posted.push([what, text]);
      },
    },
  },
};

const script = fs.readFileSync(process.argv[2], 'utf8');
const run = () => vm.runInThisContext(script, { filename: 'init.js' });

const last = () => JSON.parse(posted[posted.length - 1][1].slice(frameKey.length));
const callbackNames = () => Object.getOwnPropertyNames(window).filter((name) => /^_\d+$/.test(name));
const callBack = (id, value) => window['_' + id](value);
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));

async function main() {
  run();
  const bridge = window.__CASEMENT__;

  // Defined once, frozen, hidden from enumeration; a second run changes nothing.
  const modules = ['core', 'app', 'window', 'shell', 'event', 'dialog', 'notification',
    'globalShortcut', 'cli', 'clipboard', 'fs', 'http', 'os', 'path', 'process'];
  assert.deepEqual(Object.keys(bridge), modules);
  for (const name of modules) assert.ok(Object.isFrozen(bridge[name]), name);
  assert.ok(Object.isFrozen(bridge));
  assert.ok(!Object.keys(window).includes('__CASEMENT__'));
  assert.throws(() => { window.__CASEMENT__ = {}; }, TypeError);
  run();
  assert.equal(window.__CASEMENT__, bridge);

  assert.deepEqual(window.__CASEMENT_METADATA__, {
    windows: [{ label: 'main' }, { label: 'other' }],
    currentWindow: { label: 'main' },
  });
  assert.ok(Object.isFrozen(window.__CASEMENT_METADATA__.windows[1]));
  assert.throws(() => { window.__CASEMENT_METADATA__.currentWindow.label = 'other'; }, TypeError);

  // The page-load notice waits for the parsed document and comes once.
  assert.equal(posted.length, 0);
  assert.equal(listeners.length, 1);
  assert.equal(listeners[0].type, 'DOMContentLoaded');
  assert.equal(listeners[0].options.once, true);
  what = 'page loaded';
  listeners[0].listener();

  // invoke: one message, two fresh one-shot callbacks, the first answer settles.
  what = 'greet';
  const greet = bridge.core.invoke('greet', { name: 'Ada' });
  const message = last();
  assert.deepEqual(Object.keys(message), ['cmd', 'callback', 'error', 'name']);
  assert.notEqual(message.callback, message.error);
  for (const id of [message.callback, message.error]) {
    assert.ok(Number.isSafeInteger(id) && id > 0, String(id));
    assert.equal(typeof window['_' + id], 'function');
  }
  assert.ok(!Object.keys(window).some((name) => name.startsWith('_')));
  callBack(message.callback, 'Hello, Ada!');
  assert.deepEqual(await settle(greet), { value: 'Hello, Ada!' });
  assert.deepEqual(callbackNames(), []);

  what = 'unknown command';
  const unknown = bridge.core.invoke('nope');
  const unknownMessage = last();
  callBack(unknownMessage.error, 'command nope not found');
  assert.deepEqual(await settle(unknown), { error: 'command nope not found' });
  assert.deepEqual(callbackNames(), []);

  // The call's own keys win over arguments of the same name.
  what = 'reserved keys';
  const reserved = bridge.core.invoke('greet', { cmd: 'other', callback: 1, error: 2, name: 'x' });
  const reservedMessage = last();
  assert.equal(reservedMessage.cmd, 'greet');
  assert.notEqual(reservedMessage.callback, 1);
  assert.notEqual(reservedMessage.error, 2);
  callBack(reservedMessage.callback, null);
  assert.deepEqual(await settle(reserved), { value: null });

  // Calls that cannot be posted reject at once and leave no callbacks behind.
  const count = posted.length;
  assert.ok((await settle(bridge.core.invoke('greet', 'Ada'))).error instanceof TypeError);
  assert.ok((await settle(bridge.core.invoke('greet', [1]))).error instanceof TypeError);
  assert.ok((await settle(bridge.core.invoke(5))).error instanceof TypeError);
  assert.ok((await settle(bridge.core.invoke('greet', { n: 10n }))).error instanceof TypeError);
  postFails = true;
  assert.equal((await settle(bridge.core.invoke('greet'))).error.message, 'the handler is gone');
  postFails = false;
  assert.equal(posted.length, count);
  assert.deepEqual(callbackNames(), []);

  // transformCallback: a one-shot callback goes after its call, another stays.
  const seen = [];
  const once = bridge.core.transformCallback((value) => seen.push(value), true);
  const many = bridge.core.transformCallback((value) => seen.push(value));
  callBack(once, 1);
  assert.equal(window['_' + once], undefined);
  callBack(many, 2);
  callBack(many, 3);
  assert.deepEqual(seen, [1, 2, 3]);
  delete window['_' + many];
  const ids = new Set();
  for (let i = 0; i < 5000; ++i) ids.add(bridge.core.transformCallback(() => {}, true));
  assert.equal(ids.size, 5000);
  for (const id of ids) {
    assert.ok(Number.isSafeInteger(id) && id > 0);
    delete window['_' + id];
  }

  // Global shortcut: the handler is a lasting callback; a refused registration removes it.
  what = 'register';
  const presses = [];
  const registered = bridge.globalShortcut.register('CommandOrControl+Shift+M', (s) => presses.push(s));
  const registration = last();
  assert.deepEqual(Object.keys(registration),
    ['__casementModule', 'cmd', 'callback', 'error', 'shortcut', 'handler']);
  callBack(registration.callback, null);
  assert.deepEqual(await settle(registered), { value: null });
  callBack(registration.handler, 'CommandOrControl+Shift+M');
  callBack(registration.handler, 'CommandOrControl+Shift+M');
  assert.deepEqual(presses, ['CommandOrControl+Shift+M', 'CommandOrControl+Shift+M']);

  what = 'refused register';
  const refused = bridge.globalShortcut.register('Ctrl+M', () => {});
  const refusal = last();
  callBack(refusal.error, 'the combination is taken');
  assert.deepEqual(await settle(refused), { error: 'the combination is taken' });
  assert.equal(window['_' + refusal.handler], undefined);

  what = 'unregister';
  const unregistered = bridge.globalShortcut.unregister('Ctrl+M');
  callBack(last().callback, null);
  assert.deepEqual(await settle(unregistered), { value: null });

  // The page's own window.
  const appWindow = bridge.window.appWindow;
  assert.equal(appWindow.label, 'main');
  assert.equal(bridge.window.getCurrent(), appWindow);
  for (const operation of ['show', 'hide', 'setFocus', 'close']) {
    what = 'window ' + operation;
    const done = appWindow[operation]();
    callBack(last().callback, null);
    assert.deepEqual(await settle(done), { value: null });
  }
  what = 'current monitor';
  const monitor = { name: 'X', size: { width: 1920, height: 1080 }, position: { x: 0, y: 0 }, scaleFactor: 1 };
  const monitorAnswer = bridge.window.currentMonitor();
  callBack(last().callback, monitor);
  assert.deepEqual(await settle(monitorAnswer), { value: monitor });

  what = 'app name';
  const name = bridge.app.getName();
  callBack(last().callback, 'Inkveil');
  assert.deepEqual(await settle(name), { value: 'Inkveil' });
  what = 'app version';
  const version = bridge.app.getVersion();
  callBack(last().callback, '1.2.0');
  assert.deepEqual(await settle(version), { value: '1.2.0' });

  for (const [label, args] of [['shell open', ['https://example.org']],
    ['shell open with', ['https://example.org', 'firefox']]]) {
    what = label;
    const opened = bridge.shell.open(...args);
    callBack(last().callback, null);
    assert.deepEqual(await settle(opened), { value: null });
  }

  // Modules without their own operations still post, and get the shell's rejection.
  what = 'fs';
  const read = bridge.fs.invoke('readFile', { path: '/etc/hostname' });
  callBack(last().error, 'not enabled');
  assert.deepEqual(await settle(read), { error: 'not enabled' });
  what = 'dialog';
  const dialog = bridge.dialog.invoke('open');
  callBack(last().error, 'not supported');
  assert.deepEqual(await settle(dialog), { error: 'not supported' });

  // Everything has settled: only the registered shortcut's handler is left.
  assert.deepEqual(callbackNames(), ['_' + registration.handler]);

  for (const entry of posted) console.log(JSON.stringify(entry));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
