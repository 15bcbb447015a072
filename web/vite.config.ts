import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { pluginFichiersMoteurs } from "./scripts/fichiersMoteurs";

// The built files are embedded in the host executable and served from the
// app scheme at the site root: absolute asset paths, so that a route such
// as /planning reloads with its scripts; no CDN, everything bundled.
export default defineConfig({
  plugins: [react(), pluginFichiersMoteurs()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    environment: "node",
    // Study days are local calendar days: tests run in a zone with
    // daylight-saving changes, whichever way vitest is started.
    env: { TZ: "Europe/Paris" },
    // One worker per core: the default leaves one core to the runner, which
    // mostly waits, and on a 2-core machine that halves the run's speed.
    maxWorkers: "100%",
    include: [
      "src/**/*.test.ts",
      "src/**/*.test.tsx",
      "tests/unit/**/*.test.ts",
      "tests/unit/**/*.test.tsx",
      "tests/integration/**/*.test.ts",
    ],
  },
});
