// Injected at document start into the embedded page (top frame only). It gives the page one
// frozen object, window.__QUORV_SHELL__, through which every call and event passes:
// invoke(cmd, args) -> Promise, listen/unlisten, convertFileSrc(path). The shell answers each
// call once by calling settle(id, ok, value) and delivers events by deliver(event, payload).
(function() {
'use strict';
if (window.__QUORV_SHELL__) return;
const channel = window.webkit.messageHandlers.quorv;
const post = channel.postMessage.bind(channel);
const pending = new Map();
const listeners = new Map();
let nextCallId = 1;
let nextListenerId = 1;

// Arguments travel as JSON. What JSON cannot carry faithfully (a BigInt, a function, a Symbol,
// a cycle, a lone UTF-16 surrogate) would be dropped or leave the call unanswered, so the call
// is rejected here with what was found where.
function hasLoneSurrogate(text) {
  return /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?:^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(text);
}

function uncarriable(value, where, ancestors) {
  if (value !== null && typeof value === 'object' && typeof value.toJSON === 'function') {
    value = value.toJSON();
  }
  switch (typeof value) {
    case 'bigint':
      return where + ' is a BigInt';
    case 'function':
      return where + ' is a function';
    case 'symbol':
      return where + ' is a Symbol';
    case 'string':
      return hasLoneSurrogate(value) ? where + ' holds a lone surrogate' : null;
    case 'object':
      break;
    default:
      return null;
  }
  if (value === null) return null;
  if (ancestors.includes(value)) return where + ' contains itself';
  ancestors.push(value);
  try {
    for (const key of Object.keys(value)) {
      if (hasLoneSurrogate(key)) return where + ' has a key with a lone surrogate';
      const inner = Array.isArray(value) ? where + '[' + key + ']' : where + '.' + key;
      const problem = uncarriable(value[key], inner, ancestors);
      if (problem) return problem;
    }
  } finally {
    ancestors.pop();
  }
  return null;
}

function message(id, cmd, args) {
  if (args instanceof ArrayBuffer) return {id, cmd, bytes: Array.from(new Uint8Array(args))};
  if (ArrayBuffer.isView(args)) {
    const view = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return {id, cmd, bytes: Array.from(view)};
  }
  const problem = uncarriable(args, 'args', []);
  if (problem) throw new TypeError('Cannot send the arguments of ' + cmd + ': ' + problem);
  return {id, cmd, args: args === undefined ? {} : args};
}

function invoke(cmd, args) {
  return new Promise((resolve, reject) => {
    const id = nextCallId++;
    pending.set(id, {resolve, reject});
    try {
      post(message(id, String(cmd), args));
    } catch (e) {
      pending.delete(id);
      reject(e instanceof TypeError ? e.message : String(e));
    }
  });
}

function settle(id, ok, value) {
  const call = pending.get(id);
  if (!call) return;
  pending.delete(id);
  if (ok)
    call.resolve(value);
  else
    call.reject(value);
}

async function listen(event, handler) {
  const id = nextListenerId++;
  listeners.set(id, {event, handler});
  try {
    await invoke('plugin:event|listen', {event, handler: id});
  } catch (e) {
    listeners.delete(id);
    throw e;
  }
  return () => unlisten(event, id);
}

async function unlisten(event, id) {
  if (!listeners.delete(id)) return;
  await invoke('plugin:event|unlisten', {event, eventId: id});
}

function deliver(event, payload) {
  for (const [id, l] of listeners) {
    if (l.event !== event) continue;
    try {
      l.handler({event, id, payload});
    } catch (e) {
      console.error(e);
    }
  }
}

function convertFileSrc(path) { return 'quorv-file://localhost/' + encodeURIComponent(path); }

Object.defineProperty(window, '__QUORV_SHELL__', {
  value: Object.freeze({invoke, listen, unlisten, convertFileSrc, settle, deliver}),
  writable: false,
  configurable: false,
});
})();
