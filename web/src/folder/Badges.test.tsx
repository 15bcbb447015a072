// @vitest-environment jsdom
import "../../tests/unit/francais";
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createBridge } from "../lib/bridge";
import { createLocalStore } from "../lib/localdb/store";
import { createFakeHost, installStorage } from "../../tests/unit/fakeHost";
import { monter } from "../../tests/unit/montage";
import { INTERVALLE_BADGE_MS, LocalWriteBadge } from "./Badges";

afterEach(() => {
  vi.useRealTimers();
});

describe("the local-write badge", () => {
  it("appears once the store's writes fail, with the failure in its tooltip, and stays", async () => {
    installStorage({ "tressin.vaultRoot": "/v" });
    let casse = false;
    const host = createFakeHost({ failBatch: () => (casse ? "disk I/O error" : null) });
    const store = createLocalStore({ bridge: createBridge(host.invoke) });
    await store.initLocalDB();
    vi.useFakeTimers();
    await monter(<LocalWriteBadge lire={store.localWriteError} />);
    expect(document.body.textContent).toBe("");
    casse = true;
    await store.writeRow("subjects", "s", { name: "Cardio" });
    await act(async () => {
      await store.flushLocalWrites();
      vi.advanceTimersByTime(INTERVALLE_BADGE_MS);
    });
    const badge = document.querySelector("[role=status]")!;
    expect(badge.textContent).toBe("Disque local inaccessible");
    expect(badge.getAttribute("title")).toContain("Écriture locale impossible : ");
    expect(badge.getAttribute("title")).toContain("disk I/O error");
    casse = false;
    await act(async () => vi.advanceTimersByTime(INTERVALLE_BADGE_MS));
    expect(document.querySelector("[role=status]")).not.toBeNull();
  });
});
