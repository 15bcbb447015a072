// Once per browser-test run: builds the test pages and serves them on the
// loopback interface. Tests find the address with inject("adressePages").
import { createReadStream, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize, sep } from "node:path";
import { build } from "vite";
import type { TestProject } from "vitest/node";
import config, { DOSSIER_PAGES } from "./vite.pages.config";

declare module "vitest" {
  export interface ProvidedContext {
    adressePages: string;
  }
}

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".json": "application/json",
  ".woff2": "font/woff2",
};

function servir(dossier: string): Server {
  return createServer((req, res) => {
    const chemin = decodeURIComponent(new URL(req.url ?? "/", "http://127.0.0.1").pathname);
    const fichier = normalize(join(dossier, chemin));
    if (!fichier.startsWith(dossier + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if (!statSync(fichier).isFile()) throw new Error("pas un fichier");
    } catch {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": TYPES[extname(fichier)] ?? "application/octet-stream" });
    createReadStream(fichier).pipe(res);
  });
}

export default async function preparer(project: TestProject) {
  await build({ ...config, configFile: false });
  const serveur = servir(DOSSIER_PAGES);
  await new Promise<void>((ok) => serveur.listen(0, "127.0.0.1", ok));
  const { port } = serveur.address() as AddressInfo;
  project.provide("adressePages", `http://127.0.0.1:${port}`);
  return () => new Promise<void>((ok) => serveur.close(() => ok()));
}
