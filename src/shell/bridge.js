// The page's only way to reach the back end, injected by the shell before any page script runs.
//   window.__BRIMOR__.invoke(cmd, args) -> Promise of the parsed JSON reply, rejected with the
//                                          command's error text
//   window.__BRIMOR__.listen(event, handler) -> Promise of the function that unsubscribes
// The page's side of the protocol that shell/channel.hpp describes; only the transport differs
// between the hosts.
(function () {
  'use strict';
  if (window.__BRIMOR__) return;

  var TRANSPORT = '@TRANSPORT@';
  var pending = new Map();
  var listeners = new Map();
  var nextId = 1;

  function resolve(id, ok, text) {
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (!ok) {
      call.reject(String(text));
      return;
    }
    var value;
    try {
      value = JSON.parse(text);
    } catch (e) {
      call.reject('invalid reply from the back end: ' + e.message);
      return;
    }
    call.resolve(value);
  }

  function emit(name, text) {
    var handlers = listeners.get(name);
    if (!handlers || handlers.size === 0) return;
    var payload;
    try {
      payload = JSON.parse(text);
    } catch (e) {
      return;
    }
    Array.from(handlers).forEach(function (handler) {
      try {
        handler(payload);
      } catch (e) {
        // One failing listener must not keep the event from the others.
        setTimeout(function () { throw e; });
      }
    });
  }

  // Desktop: the web view's script message handler; messages arrive in order on the UI thread.
  function desktopTransport() {
    return {
      send: function (envelope) {
        var port = window.__brimor_ipc;
        if (!port || typeof port.postMessage !== 'function') {
          return Promise.reject('The Zelvane Brimor back end is not reachable from this page.');
        }
        port.postMessage(JSON.stringify(envelope));
        return Promise.resolve();
      },
    };
  }

  // Test host: envelopes over fetch POST, answers and events over one server-sent event stream.
  // Posts are chained so that the server receives calls in call order, as the desktop does; the
  // first post waits until the stream is open, so no answer can be sent before it can arrive.
  function httpTransport() {
    var client = null;
    var ready = new Promise(function (done, failed) {
      var source = new EventSource('/__brimor/events');
      source.addEventListener('hello', function (e) {
        client = JSON.parse(e.data).client;
        done();
      });
      source.addEventListener('resolve', function (e) {
        var m = JSON.parse(e.data);
        resolve(m.id, m.ok, m.text);
      });
      source.addEventListener('emit', function (e) {
        var m = JSON.parse(e.data);
        emit(m.name, m.text);
      });
      source.onerror = function () {
        if (client === null) failed('The Zelvane Brimor back end is not reachable from this page.');
      };
    });
    var chain = Promise.resolve();
    return {
      send: function (envelope) {
        var sent = chain.then(function () { return ready; }).then(function () {
          return fetch('/__brimor/invoke', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ client: client, id: envelope.id, cmd: envelope.cmd, args: envelope.args }),
          }).then(function (r) {
            if (!r.ok) throw 'The Zelvane Brimor back end refused the call (HTTP ' + r.status + ').';
          });
        });
        chain = sent.catch(function () {});
        return sent;
      },
    };
  }

  var transport = TRANSPORT === 'http' ? httpTransport() : desktopTransport();

  function invoke(cmd, args) {
    var id = String(nextId++);
    var envelope = { id: id, cmd: String(cmd), args: args === undefined ? {} : args };
    return new Promise(function (done, failed) {
      pending.set(id, { resolve: done, reject: failed });
      transport.send(envelope).catch(function (reason) {
        if (!pending.has(id)) return;
        pending.delete(id);
        failed(typeof reason === 'string' ? reason : String(reason));
      });
    });
  }

  function listen(event, handler) {
    var name = String(event);
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    var handlers = listeners.get(name);
    if (!handlers) {
      handlers = new Set();
      listeners.set(name, handlers);
    }
    var entry = function (payload) { handler(payload); };
    handlers.add(entry);
    return Promise.resolve(function unlisten() {
      handlers.delete(entry);
    });
  }

  Object.defineProperty(window, '__BRIMOR_IPC__', {
    value: Object.freeze({ resolve: resolve, emit: emit }),
  });
  Object.defineProperty(window, '__BRIMOR__', {
    value: Object.freeze({ invoke: invoke, listen: listen }),
  });
})();
