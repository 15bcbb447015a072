import { afterEach, describe, expect, it } from "vitest";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { ApiError, createServiceAncien } from "./serviceAncien";

// A small stand-in for the former service on 127.0.0.1, recording each request.
interface Talon {
  adresse: string;
  requetes: { url: string; type: string | undefined; cache: string | undefined }[];
  fermer(): Promise<void>;
}

const ouverts: Server[] = [];

async function talon(repondre: (req: IncomingMessage, res: ServerResponse) => void): Promise<Talon> {
  const requetes: Talon["requetes"] = [];
  const srv = createServer((req, res) => {
    requetes.push({ url: req.url ?? "", type: req.headers["content-type"], cache: req.headers["cache-control"] });
    repondre(req, res);
  });
  await new Promise<void>((ok) => srv.listen(0, "127.0.0.1", ok));
  ouverts.push(srv);
  const { port } = srv.address() as AddressInfo;
  return {
    adresse: `http://127.0.0.1:${port}`,
    requetes,
    fermer: () => new Promise((ok) => srv.close(() => ok())),
  };
}

/** An address on which nothing listens: a port taken, then given back. */
async function injoignable(): Promise<string> {
  const t = await talon(() => undefined);
  await t.fermer();
  ouverts.pop();
  return t.adresse;
}

function json(res: ServerResponse, status: number, corps: unknown, statusMessage?: string) {
  res.writeHead(status, statusMessage ?? "", { "content-type": "application/json" });
  res.end(JSON.stringify(corps));
}

/** A healthy service answering media addresses. */
const sain = (nom: string) => (req: IncomingMessage, res: ServerResponse) => {
  const u = new URL(req.url ?? "/", "http://x");
  if (u.pathname === "/health") return json(res, 200, { ok: true });
  if (u.pathname === "/flashcards/media-url") return json(res, 200, { url: `https://${nom}/${u.searchParams.get("key")}` });
  json(res, 404, { error: "introuvable" });
};

afterEach(async () => {
  for (const s of ouverts.splice(0)) await new Promise((ok) => s.close(() => ok(undefined)));
});

describe("requests to the former service", () => {
  it("with no address configured nothing is requested, not even from the app's own origin", async () => {
    const appels: string[] = [];
    const service = createServiceAncien({
      principale: "",
      secours: "",
      fetch: (async (u: RequestInfo | URL) => {
        appels.push(String(u));
        return new Response("{}");
      }) as typeof fetch,
    });
    await expect(service.noteMediaUrl("k")).rejects.toThrow("Hors ligne");
    expect(appels).toEqual([]);
  });

  it("asks the media address with the key encoded and the JSON header", async () => {
    const principal = await talon(sain("principal"));
    const service = createServiceAncien({ principale: principal.adresse, secours: null });
    expect(await service.noteMediaUrl("users/é x&y.png")).toEqual({ url: "https://principal/users/é x&y.png" });
    expect(principal.requetes).toEqual([
      { url: "/flashcards/media-url?key=users%2F%C3%A9%20x%26y.png", type: "application/json", cache: undefined },
    ]);
  });

  it("primary down and fallback healthy: the request and every later one go to the fallback", async () => {
    const principal = await injoignable();
    const secours = await talon(sain("secours"));
    const avertissements: string[] = [];
    const service = createServiceAncien({ principale: principal, secours: secours.adresse, avertir: (l) => avertissements.push(l) });

    expect(await service.noteMediaUrl("a")).toEqual({ url: "https://secours/a" });
    expect(await service.noteMediaUrl("b")).toEqual({ url: "https://secours/b" });
    expect(service.adresseCourante()).toBe(secours.adresse);
    expect(secours.requetes.map((r) => r.url)).toEqual(["/health", "/flashcards/media-url?key=a", "/flashcards/media-url?key=b"]);
    expect(secours.requetes[0].cache).toBe("no-cache");
    expect(avertissements).toEqual([`[api] ${principal} injoignable → bascule sur ${secours.adresse} pour cette session`]);
  });

  it("both down: Hors ligne, and the fallback is not probed again in that page", async () => {
    const principal = await injoignable();
    const secours = await talon((_req, res) => json(res, 503, { error: "en maintenance" }));
    const avertissements: string[] = [];
    const service = createServiceAncien({ principale: principal, secours: secours.adresse, avertir: (l) => avertissements.push(l) });

    for (const key of ["a", "b"]) {
      const e = await service.noteMediaUrl(key).catch((x) => x);
      expect(e).toBeInstanceOf(ApiError);
      expect(e).toMatchObject({ name: "ApiError", message: "Hors ligne" });
    }
    expect(secours.requetes.map((r) => r.url)).toEqual(["/health"]);
    expect(avertissements).toEqual([]);
    expect(service.adresseCourante()).toBe(principal);
  });

  it("without a fallback, or when the fallback itself goes down, the answer is Hors ligne", async () => {
    const seul = createServiceAncien({ principale: await injoignable(), secours: "" });
    await expect(seul.noteMediaUrl("a")).rejects.toMatchObject({ name: "ApiError", message: "Hors ligne" });

    const secours = await talon(sain("secours"));
    const service = createServiceAncien({ principale: await injoignable(), secours: secours.adresse, avertir: () => undefined });
    await service.noteMediaUrl("a");
    await secours.fermer();
    await expect(service.noteMediaUrl("b")).rejects.toMatchObject({ name: "ApiError", message: "Hors ligne" });
  });

  it.each([
    ["the error field of a JSON body", (res: ServerResponse) => json(res, 403, { error: "clé refusée" }), "clé refusée", 403],
    ["the status text when the body has no error", (res: ServerResponse) => json(res, 500, { detail: 1 }, "Internal Server Error"), "Internal Server Error", 500],
    [
      "the status text when the body is not JSON",
      (res: ServerResponse) => {
        res.writeHead(502, "Bad Gateway", { "content-type": "text/html" });
        res.end("<html>oops</html>");
      },
      "Bad Gateway",
      502,
    ],
  ])("an error reply gives %s", async (_cas, repondre, message, status) => {
    const principal = await talon((_req, res) => repondre(res));
    const service = createServiceAncien({ principale: principal.adresse, secours: null });
    await expect(service.noteMediaUrl("k")).rejects.toMatchObject({ name: "ApiError", message, status });
  });
});
