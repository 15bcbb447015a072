// The page side of the host bridge: the one global window.__VEROLUNE__,
// the same in the desktop windows and behind the loopback test server. The
// host appends the call "(config, window);" with its configuration:
//   transport  "webkit" (script messages: with replies, or through the app's
//              web-process module where it is loaded) or "http" (fetch for
//              calls, server-sent events for events); tests may pass an
//              object with send(jsonText) -> Promise<envelope> and
//              listen(deliver)
//   label      this window's label
//   assetBase  prefix of local-file URLs ("asset://localhost/")
//   invokeUrl, eventsUrl  the loopback server's addresses (http only)
// A call travels as {cmd, args, label}; the host answers the envelope
// {ok: true, value} or {ok: false, error}, error being its plain text (the
// loopback server's {ok: value} or {err: text} is turned into it).
// invoke(cmd, args, {differe: true}) answers, instead of the value, a
// function that answers the value's JSON text, for a caller that decodes it
// later; through the app's web-process module a large answer's text is only
// made when that function is called, and its value() reads the value
// without making that text. A transport's send(text, true) then
// answers {ok: true, later: that function}; one that cannot gives the value,
// which the function writes back as text.
(function (config, window) {
  "use strict";
  if (window.__VEROLUNE__) return;

  // Typed arrays cross the bridge as plain arrays of numbers (a counted
  // loop: several times faster than Array.from on megabytes of them).
  function replacer(_key, value) {
    if (!ArrayBuffer.isView(value) || value instanceof DataView) return value;
    var list = new Array(value.length);
    for (var i = 0; i < value.length; i++) list[i] = value[i];
    return list;
  }

  function errorText(e) {
    if (typeof e === "string") return e;
    return String((e && e.message) || e);
  }

  // The value's own text in an envelope the host wrote as `head`, the
  // value, then "}"; null for any other text (a failure's envelope, or one
  // that is not whole).
  function valueText(text, head) {
    if (text.length > head.length && text.charCodeAt(text.length - 1) === 125 && text.lastIndexOf(head, 0) === 0) {
      return text.slice(head.length, -1);
    }
    return null;
  }
  var desktopHead = '{"ok":true,"value":';
  function constant(text) {
    return function () {
      return text;
    };
  }
  // The host's words for a failure's envelope, or the bridge's own.
  function failureOf(envelope) {
    return envelope && envelope.ok === false && envelope.error !== undefined ? envelope.error : "réponse illisible de l'hôte";
  }
  // A desktop window's envelope: its text, or the module's function for a
  // large answer, which makes its text or, asked with true, reads the
  // answer itself straight from the host's bytes (no string of the whole
  // text is left behind in the page's heap). Parsed; or, for a caller that
  // decodes the value later, with the value left as text, a failure's
  // envelope being parsed at once when its text is there and, when it comes
  // from the function, thrown as the host's text when the value is asked for.
  function fromDesktop(text, later) {
    if (!later) return typeof text === "function" ? text(true) : JSON.parse(text);
    if (typeof text === "string") {
      var value = valueText(text, desktopHead);
      return value === null ? JSON.parse(text) : { ok: true, later: constant(value) };
    }
    var valueAsText = function () {
      var whole = text();
      var value = typeof whole === "string" ? valueText(whole, desktopHead) : null;
      if (value !== null) return value;
      var failure = null;
      try {
        failure = JSON.parse(whole);
      } catch (_) {}
      throw failureOf(failure);
    };
    valueAsText.value = function () {
      var whole = text(true);
      if (whole && whole.ok === true) return whole.value;
      throw failureOf(whole);
    };
    return { ok: true, later: valueAsText };
  }

  // The loopback test server's transport. A page opened as a window of its
  // own finds its label in its address ("etiquette", which it then drops
  // from the address) and keeps it for its reloads, as a window keeps its
  // label. Calls wait until the event stream is open, so that an event
  // emitted just after listen() reaches every page, this one included.
  function httpTransport() {
    var key = "verolune.etiquette";
    var params = new window.URLSearchParams(window.location.search);
    var named = params.get("etiquette");
    var stored = null;
    try {
      stored = window.sessionStorage.getItem(key);
    } catch (_) {}
    if (named) {
      config.label = named;
      params.delete("etiquette");
      var query = params.toString();
      window.history.replaceState(
        window.history.state,
        "",
        window.location.pathname + (query ? "?" + query : "") + window.location.hash,
      );
    } else if (stored) {
      config.label = stored;
    }
    try {
      window.sessionStorage.setItem(key, config.label);
    } catch (_) {}

    var source = new window.EventSource(config.eventsUrl + "?etiquette=" + encodeURIComponent(config.label));
    var opened = new Promise(function (resolve) {
      source.addEventListener("open", resolve, { once: true });
      window.setTimeout(resolve, 3000);
    });
    // The host closes this window.
    source.addEventListener("fermer", function () {
      window.close();
    });

    return {
      // The server answers {ok: value} or {err: text}.
      send: function (text, later) {
        var cmd = JSON.parse(text).cmd;
        var valueAsText = null;
        return opened
          .then(function () {
            return window.fetch(config.invokeUrl, {
              method: "POST",
              headers: { "Content-Type": "application/json" },
              body: text,
            });
          })
          .then(function (response) {
            var read = later
              ? response.text().then(function (body) {
                  valueAsText = valueText(body, '{"ok":');
                  return valueAsText === null ? JSON.parse(body) : { ok: null };
                })
              : response.json();
            return read.then(
              function (answer) {
                return answer;
              },
              function () {
                throw new Error("pont HTTP : statut " + response.status);
              },
            );
          })
          .then(function (answer) {
            if (valueAsText !== null) return { ok: true, later: constant(valueAsText) };
            if (answer && Object.prototype.hasOwnProperty.call(answer, "err")) return { ok: false, error: answer.err };
            if (!answer || !Object.prototype.hasOwnProperty.call(answer, "ok")) {
              throw new Error("réponse illisible de l'hôte");
            }
            var value = answer.ok;
            // A window asked for is a new page at the address the server gives.
            if (cmd === "plugin:webview|create_webview_window" && value && typeof value.url === "string") {
              window.open(value.url, "_blank", "noopener");
              value = null;
            }
            return { ok: true, value: value };
          });
      },
      listen: function (deliver) {
        source.onmessage = function (e) {
          var message;
          try {
            message = JSON.parse(e.data);
          } catch (_) {
            return;
          }
          deliver(message);
        };
      },
    };
  }

  // Where the web process has the app's module (it sets
  // __VEROLUNE_EXTENSION__ on the app's pages), a call goes as a script
  // message without reply, "id\n" then the message, and the module hands the
  // answer to __VEROLUNE_REPLY__(id, text): a small one as its text, a large
  // one as a function that makes its text, read straight from the host's
  // shared memory, when called. A large answer is parsed, and its reactions run,
  // in a task of its own, so that the page can draw between two large
  // answers that arrive together, as it does between replies of the script
  // messages. A small one, with none waiting ahead of it, is taken at once,
  // as a reply would be: a start makes many small round trips in a row.
  function shortTransport(post) {
    var waiting = new Map();
    // Ids start anywhere: an answer to the page this one replaced, still on
    // its way when it was left, then matches no call of this one.
    var nextId = Math.floor(Math.random() * 0x10000000000) + 1;
    var small = 65536;
    var queue = [];
    var head = 0;
    var scheduled = false;
    // A message to a port of the page's own is a task after which the page
    // may draw; two timers due together may run with no frame between.
    var schedule;
    if (typeof window.MessageChannel === "function") {
      var channel = new window.MessageChannel();
      channel.port1.onmessage = function () {
        step();
      };
      schedule = function () {
        channel.port2.postMessage(null);
      };
    } else {
      schedule = function () {
        window.setTimeout(step, 0);
      };
    }
    function step() {
      scheduled = false;
      var arrived = queue[head];
      queue[head++] = undefined;
      if (head === queue.length) {
        queue.length = 0;
        head = 0;
      } else {
        scheduled = true;
        schedule();
      }
      take(arrived[0], arrived[1]);
    }
    // The module's call is not a task of the page, and the reactions of a
    // promise resolved in it would wait for whatever task comes next; an
    // event dispatched from it runs its listener as the page's own script,
    // after which the page takes the reactions at once.
    var now = null;
    var arrivals = typeof window.EventTarget === "function" ? new window.EventTarget() : null;
    var ArrivalEvent = window.Event;
    if (arrivals) {
      arrivals.addEventListener("reponse", function () {
        var arrived = now;
        now = null;
        take(arrived[0], arrived[1]);
      });
    }
    function take(id, text) {
      var entry = waiting.get(id);
      if (!entry) return;
      waiting.delete(id);
      var reply;
      try {
        reply = fromDesktop(text, entry.later);
      } catch (e) {
        entry.reject(e);
        return;
      }
      entry.resolve(reply);
    }
    Object.defineProperty(window, "__VEROLUNE_REPLY__", {
      value: function (id, text) {
        if (typeof id !== "number" || (typeof text !== "string" && typeof text !== "function") || !waiting.has(id)) return;
        if (arrivals && queue.length === 0 && typeof text === "string" && text.length <= small) {
          now = [id, text];
          arrivals.dispatchEvent(new ArrivalEvent("reponse"));
          return;
        }
        queue.push([id, text]);
        if (!scheduled) {
          scheduled = true;
          schedule();
        }
      },
      enumerable: false,
      configurable: false,
      writable: false,
    });
    return function (text, later) {
      var id = nextId++;
      return new Promise(function (resolve, reject) {
        waiting.set(id, { resolve: resolve, reject: reject, later: later === true });
        try {
          post(id + "\n" + text);
        } catch (e) {
          waiting.delete(id);
          reject(e);
        }
      });
    };
  }

  function makeTransport() {
    if (config.transport && typeof config.transport === "object") return config.transport;
    if (config.transport === "webkit") {
      var handlers = window.webkit.messageHandlers;
      var sendShort = null;
      return {
        send: function (text, later) {
          // Decided at the first call: the module marks the page before any
          // script of it runs, the bridge's own included.
          if (sendShort === null) {
            sendShort =
              window.__VEROLUNE_EXTENSION__ === true && handlers.verolune_court
                ? shortTransport(function (message) {
                    handlers.verolune_court.postMessage(message);
                  })
                : false;
          }
          if (sendShort) return sendShort(text, later);
          return handlers.verolune.postMessage(text).then(function (text) {
            return fromDesktop(text, later);
          });
        },
        listen: function (deliver) {
          // The host calls this with each event; the page cannot replace it.
          Object.defineProperty(window, "__VEROLUNE_EVENT__", {
            value: deliver,
            enumerable: false,
            configurable: false,
            writable: false,
          });
        },
      };
    }
    if (config.transport === "http") return httpTransport();
    throw new Error("transport inconnu : " + config.transport);
  }

  var transport = makeTransport();

  function invoke(cmd, args, options) {
    if (typeof cmd !== "string" || cmd === "") return Promise.reject("nom de commande invalide");
    var message = { cmd: cmd, args: args === undefined || args === null ? {} : args, label: config.label };
    var later = !!(options && options.differe === true);
    var sent;
    try {
      sent = transport.send(JSON.stringify(message, replacer), later);
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return Promise.resolve(sent).then(
      function (reply) {
        if (reply && reply.ok === true && later) {
          if (typeof reply.later === "function") return reply.later;
          return constant(JSON.stringify(reply.value === undefined ? null : reply.value));
        }
        if (reply && reply.ok === true) return reply.value === undefined ? null : reply.value;
        return Promise.reject(reply && reply.error !== undefined ? reply.error : "réponse illisible de l'hôte");
      },
      function (e) {
        return Promise.reject(errorText(e));
      },
    );
  }

  var listeners = new Map();
  var nextListener = 1;

  function deliver(message) {
    if (!message || typeof message.event !== "string") return;
    var handlers = listeners.get(message.event);
    if (!handlers) return;
    Array.from(handlers).forEach(function (entry) {
      try {
        entry[1]({ event: message.event, payload: message.payload === undefined ? null : message.payload, id: entry[0] });
      } catch (e) {
        window.console && window.console.error(e);
      }
    });
  }

  function listen(event, handler) {
    if (typeof event !== "string" || event === "") return Promise.reject("nom d'événement invalide");
    if (typeof handler !== "function") return Promise.reject("écouteur invalide");
    var id = nextListener++;
    var handlers = listeners.get(event);
    if (!handlers) {
      handlers = new Map();
      listeners.set(event, handlers);
    }
    handlers.set(id, handler);
    return Promise.resolve(function unlisten() {
      var current = listeners.get(event);
      if (!current) return;
      current.delete(id);
      if (current.size === 0) listeners.delete(event);
    });
  }

  function emit(event, payload) {
    return invoke("plugin:event|emit", { event: event, payload: payload === undefined ? null : payload }).then(
      function () {},
    );
  }

  function convertFileSrc(path) {
    return config.assetBase + encodeURIComponent(String(path));
  }

  function createWindow(label, url, options) {
    return invoke("plugin:webview|create_webview_window", {
      label: label,
      url: url,
      options: options || {},
    }).then(function () {});
  }

  function closeWindow(label) {
    return invoke("plugin:window|close", { label: label === undefined ? config.label : label }).then(function () {});
  }

  // alert shows the message and returns at once; confirm answers a promise.
  window.alert = function (message) {
    invoke("plugin:dialog|message", { message: message === undefined ? "" : String(message) }).catch(function () {});
  };
  window.confirm = function (message) {
    return invoke("plugin:dialog|confirm", { message: message === undefined ? "" : String(message) });
  };

  // Links that open elsewhere (target "_blank", or Ctrl or Shift held) to
  // web, mail and telephone addresses go to the system's handler; the page
  // stays where it is. Registered on the window, so the page's own handlers
  // have run before and may have taken the click.
  var external = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var target = e.target;
    var link = target && typeof target.closest === "function" ? target.closest("a") : null;
    if (!link) return;
    var href = link.href;
    if (typeof href !== "string" || href === "") return;
    if (!(link.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    var url;
    try {
      url = new URL(href);
    } catch (_) {
      return;
    }
    if (external.indexOf(url.protocol) < 0) return;
    e.preventDefault();
    invoke("plugin:opener|open_url", { url: url.href }).catch(function () {});
  });

  var api = Object.freeze({
    invoke: invoke,
    emit: emit,
    listen: listen,
    convertFileSrc: convertFileSrc,
    label: config.label,
    createWindow: createWindow,
    closeWindow: closeWindow,
  });
  Object.defineProperty(window, "__VEROLUNE__", {
    value: api,
    enumerable: false,
    configurable: false,
    writable: false,
  });
  transport.listen(deliver);
})
