// Runs a TypeScript benchmark of the front end through Vite's module runner.
// Usage: node --expose-gc bench/run.mjs [bench/chargement.ts]
import { fileURLToPath } from "node:url";
import { resolve, dirname } from "node:path";
import { runnerImport } from "vite";

const ici = dirname(fileURLToPath(import.meta.url));
const cible = resolve(process.cwd(), process.argv[2] ?? resolve(ici, "chargement.ts"));
// Style sheets mean nothing outside a page: a view's imports of them load as empty modules.
const sansStyles = {
  name: "sans-styles",
  enforce: "pre",
  resolveId: (source) => (/\.css(\?|$)/.test(source) ? "\0feuille-vide" : null),
  load: (id) => (id === "\0feuille-vide" ? "export default '';" : null),
};
const { module } = await runnerImport(cible, { logLevel: "error", plugins: [sansStyles] });
await module.main();
