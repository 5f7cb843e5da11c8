// SPDX-License-Identifier: MIT
//
// The bridge between a page and the Casement shell. It runs in every page before the page's
// own scripts and defines `window.__CASEMENT__`, once per page: the core (callbacks and
// `invoke`) and one object per shell module.
//
// Every call posts one JSON text to the shell's message handler "casement", behind the
// window's frame key, and returns a Promise. The message carries "cmd", the ids of two
// one-shot callbacks ("callback" for a value, "error" for a failure) and the call's arguments
// as further keys; a call of a shell module also names the module under "__casementModule". The shell answers by calling
// `window["_" + id]` with the value; whichever of the two is called first removes both.
(() => {
  'use strict';

  if (Object.prototype.hasOwnProperty.call(window, '__CASEMENT__')) return;

  const MODULE_KEY = '__casementModule';
  // Begins every text this bridge posts. Every frame of the page can post on the channel, but
  // only this script, in the top frame, knows the key: the shell tells the top frame's texts
  // by it. The shell writes each window's own key in here.
  const FRAME_KEY = '@CASEMENT_FRAME_KEY@';
  const hasOwn = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
  const callbackName = (id) => '_' + id;

  const post = (message) => {
    window.webkit.messageHandlers.casement.postMessage(FRAME_KEY + JSON.stringify(message));
  };

  // A random id that no callback holds yet. It stays below 2^53, so it is exact both as a
  // script number and as the shell's 64-bit integer; 0 is never given, it means "none".
  const freshId = () => {
    const words = new Uint32Array(2);
    for (;;) {
      window.crypto.getRandomValues(words);
      const id = (words[0] & 0x1fffff) * 0x100000000 + words[1];
      if (id !== 0 && !hasOwn(window, callbackName(id))) return id;
    }
  };

  // Makes `callback` callable by the shell as `window["_" + id]` and returns the id. A
  // one-shot callback removes itself before it runs.
  const transformCallback = (callback, once = false) => {
    const id = freshId();
    const name = callbackName(id);
    Object.defineProperty(window, name, {
      value: (result) => {
        if (once) delete window[name];
        return typeof callback === 'function' ? callback(result) : undefined;
      },
      configurable: true,
      enumerable: false,
      writable: false,
    });
    return id;
  };

  // Posts `fields` ("cmd" and, for a module, the module key) with the call's two callbacks
  // and every other own key of `args`; a key of `args` never replaces one of these.
  const send = (fields, args) =>
    new Promise((resolve, reject) => {
      if (args === undefined || args === null) args = {};
      if (typeof fields.cmd !== 'string') {
        reject(new TypeError('a bridge command must be named by a string'));
        return;
      }
      if (typeof args !== 'object' || Array.isArray(args)) {
        reject(new TypeError('the arguments of `' + fields.cmd + '` must be an object'));
        return;
      }
      const message = Object.assign({}, fields);
      const forget = () => {
        delete window[callbackName(message.callback)];
        delete window[callbackName(message.error)];
      };
      message.callback = transformCallback((value) => {
        forget();
        resolve(value);
      }, true);
      message.error = transformCallback((value) => {
        forget();
        reject(value);
      }, true);
      for (const key of Object.keys(args)) {
        if (!hasOwn(message, key)) message[key] = args[key];
      }
      try {
        post(message);
      } catch (error) {
        forget();
        reject(error);
      }
    });

  const invoke = (cmd, args = {}) => send({ cmd }, args);
  const moduleCall = (module, cmd, args = {}) => send({ [MODULE_KEY]: module, cmd }, args);

  const metadata = window.__CASEMENT_METADATA__;
  const ownLabel = metadata && metadata.currentWindow ? metadata.currentWindow.label : undefined;
  // Without a label the shell takes the calling window.
  const windowCall = (cmd) =>
    moduleCall('Window', cmd, ownLabel === undefined ? {} : { label: ownLabel });

  const appWindow = Object.freeze({
    label: ownLabel,
    show: () => windowCall('show'),
    hide: () => windowCall('hide'),
    setFocus: () => windowCall('setFocus'),
    close: () => windowCall('close'),
  });

  // Modules whose operations this shell does not carry out get one generic operation,
  // `invoke(cmd, args)`, which posts the call like any other, so that a page gets the shell's
  // answer (a rejection saying the operation or the module is not available).
  const generic = (module) => Object.freeze({ invoke: (cmd, args) => moduleCall(module, cmd, args) });

  const bridge = Object.freeze({
    core: Object.freeze({ transformCallback, invoke }),
    app: Object.freeze({
      getName: () => moduleCall('App', 'getName'),
      getVersion: () => moduleCall('App', 'getVersion'),
    }),
    window: Object.freeze({
      appWindow,
      getCurrent: () => appWindow,
      // Resolves with the monitor that holds the window, or null.
      currentMonitor: () => windowCall('currentMonitor'),
    }),
    shell: Object.freeze({
      open: (path, openWith) =>
        moduleCall('Shell', 'open', openWith === undefined ? { path } : { path, with: openWith }),
    }),
    event: generic('Event'),
    dialog: generic('Dialog'),
    notification: generic('Notification'),
    globalShortcut: Object.freeze({
      // `handler` runs with the shortcut text on every press until the page goes away.
      register: (shortcut, handler) => {
        const id = transformCallback(handler);
        return moduleCall('GlobalShortcut', 'register', { shortcut, handler: id }).catch((error) => {
          delete window[callbackName(id)];
          throw error;
        });
      },
      unregister: (shortcut) => moduleCall('GlobalShortcut', 'unregister', { shortcut }),
    }),
    cli: generic('Cli'),
    clipboard: generic('Clipboard'),
    fs: generic('Fs'),
    http: generic('Http'),
    os: generic('Os'),
    path: generic('Path'),
    process: generic('Process'),
  });

  Object.defineProperty(window, '__CASEMENT__', {
    value: bridge,
    configurable: false,
    enumerable: false,
    writable: false,
  });

  // The page-load notice, once the document has been parsed.
  const notifyLoaded = () =>
    post({ cmd: '__initialized', callback: 0, error: 0, url: window.location.href });
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', notifyLoaded, { once: true });
  } else {
    notifyLoaded();
  }
})();
