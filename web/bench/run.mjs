// Runs a TypeScript benchmark of the front end through Vite's module runner.
// Usage: node --expose-gc bench/run.mjs [bench/chargement.ts]
import { fileURLToPath } from "node:url";
import { resolve, dirname } from "node:path";
import { runnerImport } from "vite";

const ici = dirname(fileURLToPath(import.meta.url));
const cible = resolve(process.cwd(), process.argv[2] ?? resolve(ici, "chargement.ts"));
const { module } = await runnerImport(cible, { logLevel: "error" });
await module.main();
