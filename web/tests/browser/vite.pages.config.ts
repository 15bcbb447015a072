// Builds the test pages under tests/browser/pages: they import the app's
// own modules and style sheet but are never part of the app's bundle.
import { readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { join } from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

const web = fileURLToPath(new URL("../..", import.meta.url));
const pages = join(web, "tests", "browser", "pages");

export const DOSSIER_PAGES = join(web, "test-results", "pages");

export default defineConfig({
  root: pages,
  base: "./",
  plugins: [react()],
  logLevel: "warn",
  build: {
    outDir: DOSSIER_PAGES,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      input: Object.fromEntries(
        readdirSync(pages)
          .filter((f) => f.endsWith(".html"))
          .map((f) => [f.replace(/\.html$/, ""), join(pages, f)]),
      ),
    },
  },
});
