// The page-side bridge script, run against a stand-in window and a
// recording transport (node --test).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const source = readFileSync(fileURLToPath(new URL("../../src/platform/core/bridge.js", import.meta.url)), "utf8");

function makeWindow() {
  const listeners = [];
  return {
    document: {},
    console,
    addEventListener(type, fn) {
      listeners.push({ type, fn });
    },
    dispatch(type, event) {
      for (const l of listeners) if (l.type === type) l.fn(event);
    },
  };
}

// Answers from a table of replies by command name; records every message.
function makeTransport(replies = {}) {
  const sent = [];
  let deliver = null;
  return {
    sent,
    deliver: (m) => deliver(m),
    send(text) {
      const message = JSON.parse(text);
      sent.push(message);
      const reply = replies[message.cmd];
      if (reply instanceof Error) return Promise.reject(reply);
      return Promise.resolve(reply ?? { ok: true, value: null });
    },
    listen(fn) {
      deliver = fn;
    },
  };
}

function load(replies) {
  const window = makeWindow();
  const transport = makeTransport(replies);
  const install = new Function("config", "window", `return (${source.trim()}
)(config, window);`);
  install({ transport, label: "main", assetBase: "asset://localhost/" }, window);
  return { window, transport, api: window.__VEROLUNE__ };
}

test("invoke resolves with the value and rejects with the host's plain text", async () => {
  const { api, transport } = load({
    vault_current: { ok: true, value: "/home/u/Verolune" },
    vault_open: { ok: false, error: "dossier introuvable : /x" },
    db_exec: new Error("transport coupé"),
  });
  assert.equal(await api.invoke("vault_current"), "/home/u/Verolune");
  await assert.rejects(api.invoke("vault_open", { root: "/x" }), (e) => e === "dossier introuvable : /x");
  await assert.rejects(api.invoke("db_exec"), (e) => e === "transport coupé");
  await api.invoke("vault_write", { rel: "a", bytes: new Uint8Array([1, 2, 255]) });
  assert.deepEqual(transport.sent.at(-1), { cmd: "vault_write", args: { rel: "a", bytes: [1, 2, 255] }, label: "main" });
  assert.deepEqual(transport.sent[0].args, {});
});

test("events: emit goes through the host, listeners receive until unlisten", async () => {
  const { api, transport } = load();
  const got = [];
  const unlisten = await api.listen("verolune:pont", (e) => got.push(e.payload));
  await api.listen("verolune:pont", () => {
    throw new Error("un écouteur qui échoue n'arrête pas les autres");
  });
  await api.emit("verolune:pont", { ops: [] });
  assert.deepEqual(transport.sent.at(-1), {
    cmd: "plugin:event|emit",
    args: { event: "verolune:pont", payload: { ops: [] } },
    label: "main",
  });
  transport.deliver({ event: "verolune:pont", payload: { recharge: true } });
  transport.deliver({ event: "autre", payload: 1 });
  unlisten();
  transport.deliver({ event: "verolune:pont", payload: { recharge: false } });
  assert.deepEqual(got, [{ recharge: true }]);
});

test("alert returns at once, confirm answers a promise", async () => {
  const { window, transport } = load({ "plugin:dialog|confirm": { ok: true, value: false } });
  assert.equal(window.alert("Import impossible : x"), undefined);
  assert.deepEqual(transport.sent.at(-1).args, { message: "Import impossible : x" });
  const answer = window.confirm("Supprimer ?");
  assert.ok(answer instanceof Promise);
  assert.equal(await answer, false);
});

test("windows, local files and the global itself", async () => {
  const { api, transport, window } = load();
  assert.equal(api.convertFileSrc("/home/u/Cours/a b é.pdf"), "asset://localhost/%2Fhome%2Fu%2FCours%2Fa%20b%20%C3%A9.pdf");
  assert.equal(api.label, "main");
  await api.createWindow("fenetre-a-0", "/?fenetre=route&chemin=%2Fqcm", { title: "Verolune", width: 1100 });
  assert.equal(transport.sent.at(-1).cmd, "plugin:webview|create_webview_window");
  await api.closeWindow();
  assert.deepEqual(transport.sent.at(-1).args, { label: "main" });
  assert.throws(() => {
    window.__VEROLUNE__ = null;
  }, TypeError);
  assert.throws(() => {
    api.invoke = null;
  }, TypeError);
  assert.equal(window.__VEROLUNE__, api);
});

test("link clicks: only new-target or Ctrl/Shift clicks to web, mail and phone leave for the system", () => {
  const { window, transport } = load();
  const cases = [
    [{ href: "https://cours.fr/", target: "_blank" }, {}, true],
    [{ href: "mailto:a@b.fr", target: "_blank" }, {}, true],
    [{ href: "tel:+33100000000", target: "" }, { ctrlKey: true }, true],
    [{ href: "http://x.org/", target: "" }, { shiftKey: true }, true],
    [{ href: "https://cours.fr/", target: "_self" }, {}, false],
    [{ href: "file:///etc/passwd", target: "_blank" }, {}, false],
    [{ href: "verolune://localhost/planning", target: "_blank" }, {}, false],
    [{ href: "https://cours.fr/", target: "_blank" }, { metaKey: true }, false],
    [{ href: "https://cours.fr/", target: "_blank" }, { altKey: true }, false],
    [{ href: "https://cours.fr/", target: "_blank" }, { button: 1 }, false],
    [{ href: "https://cours.fr/", target: "_blank" }, { defaultPrevented: true }, false],
    [{ href: "", target: "_blank" }, {}, false],
  ];
  for (const [link, mods, taken] of cases) {
    const before = transport.sent.length;
    let prevented = false;
    const event = {
      button: 0,
      defaultPrevented: false,
      metaKey: false,
      altKey: false,
      ctrlKey: false,
      shiftKey: false,
      ...mods,
      target: { closest: (sel) => (sel === "a" ? link : null) },
      preventDefault() {
        prevented = true;
      },
    };
    window.dispatch("click", event);
    const label = `${link.href} ${JSON.stringify(mods)}`;
    assert.equal(prevented, taken, label);
    assert.equal(transport.sent.length - before, taken ? 1 : 0, label);
    if (taken) assert.deepEqual(transport.sent.at(-1), { cmd: "plugin:opener|open_url", args: { url: link.href }, label: "main" });
  }
});

// The desktop transport against stand-in script-message handlers. Tasks the
// bridge schedules wait in `tasks` until the test runs them, one at a time.
function loadWebkit({ module = true } = {}) {
  const window = makeWindow();
  const posted = [];
  const withReply = [];
  const tasks = [];
  window.setTimeout = (fn) => tasks.push(fn);
  window.EventTarget = EventTarget;
  window.Event = Event;
  window.webkit = {
    messageHandlers: {
      verolune: {
        postMessage(text) {
          withReply.push(JSON.parse(text));
          return Promise.resolve(JSON.stringify({ ok: true, value: "par la réponse du message" }));
        },
      },
      verolune_court: {
        postMessage(text) {
          const cut = text.indexOf("\n");
          posted.push({ id: Number(text.slice(0, cut)), message: JSON.parse(text.slice(cut + 1)) });
        },
      },
    },
  };
  if (module) window.__VEROLUNE_EXTENSION__ = true;
  const install = new Function("config", "window", `return (${source.trim()}
)(config, window);`);
  install({ transport: "webkit", label: "main", assetBase: "asset://localhost/" }, window);
  return { window, posted, withReply, tasks, api: window.__VEROLUNE__ };
}

const settled = () => new Promise((resolve) => setImmediate(resolve));

function track(promise) {
  const state = { done: false };
  promise.then(
    (value) => Object.assign(state, { done: true, ok: true, value }),
    (error) => Object.assign(state, { done: true, ok: false, error }),
  );
  return state;
}

// Large enough to be taken in a task of its own.
const large = (value) => JSON.stringify({ ok: true, value, pad: "x".repeat(70000) });

test("through the page module: large answers matched by id in any order, one task each, strays ignored", async () => {
  const { window, posted, withReply, tasks, api } = loadWebkit();
  const a = track(api.invoke("db_query", { sql: "a" }));
  const b = track(api.invoke("db_query", { sql: "b" }));
  const c = track(api.invoke("db_query", { sql: "c" }));
  assert.equal(withReply.length, 0);
  assert.deepEqual(
    posted.map((p) => p.message),
    ["a", "b", "c"].map((sql) => ({ cmd: "db_query", args: { sql }, label: "main" })),
  );
  const [ia, ib, ic] = posted.map((p) => p.id);
  assert.ok(ib === ia + 1 && ic === ib + 1);
  const reply = window.__VEROLUNE_REPLY__;
  // An id no call waits for, and a text that is not one, are dropped.
  reply(ia + 1000, large("perdu"));
  reply(ia + 1000, JSON.stringify({ ok: true, value: "perdu" }));
  reply(ia, 12);
  assert.equal(tasks.length, 0);
  await settled();
  assert.ok(!a.done && !b.done && !c.done);
  // Two answers arriving together, the later call's first, then a small one
  // behind them: taken in their order of arrival, one task each.
  reply(ic, large([{ n: "é" }]));
  reply(ia, large(1));
  reply(ib, JSON.stringify({ ok: false, error: "réponse de l'hôte illisible dans la page" }));
  assert.equal(tasks.length, 1);
  await settled();
  assert.ok(!a.done && !c.done, "nothing is taken in the module's call");
  tasks.shift()();
  await settled();
  assert.deepEqual([c.done, a.done], [true, false], "the page may draw before the next answer");
  assert.deepEqual(c.value, [{ n: "é" }]);
  tasks.shift()();
  await settled();
  assert.equal(a.value, 1);
  assert.equal(b.done, false);
  tasks.shift()();
  await settled();
  assert.deepEqual(b, { done: true, ok: false, error: "réponse de l'hôte illisible dans la page" });
  assert.equal(tasks.length, 0);
  // Answered once: a second answer for the same id is a stray.
  reply(ia, JSON.stringify({ ok: true, value: 2 }));
  reply(ia, large(2));
  assert.equal(tasks.length, 0);
});

test("through the page module: a small answer with none ahead is taken at once; an unreadable one rejects its call only", async () => {
  const { window, posted, tasks, api } = loadWebkit();
  const bad = track(api.invoke("db_query"));
  const good = track(api.invoke("vault_current"));
  window.__VEROLUNE_REPLY__(posted[0].id, '{"ok":true,"value":[1,');
  window.__VEROLUNE_REPLY__(posted[1].id, '{"ok":true,"value":"/v"}');
  assert.equal(tasks.length, 0);
  await settled();
  assert.equal(bad.ok, false);
  assert.equal(typeof bad.error, "string");
  assert.ok(bad.error.length > 0);
  assert.deepEqual(good, { done: true, ok: true, value: "/v" });
});

test("without the page module, calls take the script messages' replies", async () => {
  const { posted, withReply, api, window } = loadWebkit({ module: false });
  assert.equal(await api.invoke("vault_current"), "par la réponse du message");
  assert.equal(posted.length, 0);
  assert.deepEqual(withReply, [{ cmd: "vault_current", args: {}, label: "main" }]);
  assert.equal(window.__VEROLUNE_REPLY__, undefined);
});

test("a value asked for later: a function answering the host's own text of it, on every path; failures as before", async () => {
  const host = (valueText) => '{"ok":true,"value":' + valueText + "}";
  const rows = '[{"a":"é","b":null,"c":[1,2]},{"a":"' + "x".repeat(70000) + '"}]';
  const { window, posted, tasks, api } = loadWebkit();
  const later = { differe: true };
  const asked = ["a", "b", "c", "d", "e", "f", "g", "h", "i"].map((sql) => track(api.invoke("db_query", { sql }, sql === "g" ? undefined : later)));
  // The module hands a large answer as a function that makes its text once.
  let made = 0;
  const lazily = (text) => {
    let once = false;
    return (read) => {
      made++;
      if (once) return null;
      once = true;
      return read ? JSON.parse(text) : text;
    };
  };
  const answers = [
    lazily(host(rows)),
    host("[]"),
    '{"ok":false,"error":"no such table: x"}',
    '{"ok":true,"value":[1,',
    lazily(JSON.stringify({ ok: false, error: "database is locked" })),
    lazily('{"ok":true,"value":[1,'),
    lazily(host("[1]")),
    lazily(host(rows)),
    lazily(JSON.stringify({ ok: false, error: "database is locked" })),
  ];
  answers.forEach((a, i) => window.__VEROLUNE_REPLY__(posted[i].id, a));
  while (tasks.length) tasks.shift()();
  await settled();
  const [large, small, failed, cut, lateFailure, lateCut, parsed, read, readFailure] = asked;
  assert.equal(made, 1, "only the answer taken at once was made");
  assert.equal(typeof large.value, "function");
  assert.equal(large.value(), rows);
  assert.throws(() => large.value(), (e) => e === "réponse illisible de l'hôte", "made once: the memory is let go");
  assert.equal(small.value(), "[]");
  assert.deepEqual(failed, { done: true, ok: false, error: "no such table: x" });
  assert.equal(cut.ok, false);
  assert.throws(() => lateFailure.value(), (e) => e === "database is locked");
  assert.throws(() => lateCut.value(), (e) => e === "réponse illisible de l'hôte");
  assert.deepEqual(parsed.value, [1]);
  // The module's later function also reads the value itself, once.
  assert.deepEqual(read.value.value(), JSON.parse(rows));
  assert.throws(() => read.value.value(), (e) => e === "réponse illisible de l'hôte");
  assert.throws(() => readFailure.value.value(), (e) => e === "database is locked");

  // Without the page module, from the script message's reply.
  const sans = loadWebkit({ module: false });
  assert.equal((await sans.api.invoke("vault_current", {}, later))(), '"par la réponse du message"');
  // A transport that only gives values: the value written as text.
  const { api: autre } = load({ db_query: { ok: true, value: [{ a: 1 }] } });
  assert.equal((await autre.invoke("db_query", {}, later))(), '[{"a":1}]');
});
