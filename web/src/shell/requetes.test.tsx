// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { act, useEffect } from "react";
import { SWRConfig, useSWRConfig } from "swr";
import { monter } from "../../tests/unit/montage";
import { PersistentQueryCache } from "./cache";
import { lierCache, modifierCache, requeteEnCache, toutPerimer } from "./requetes";

function Lien() {
  const { mutate, cache } = useSWRConfig();
  useEffect(() => lierCache(mutate, cache as unknown as Map<string, { data?: unknown }>), [mutate, cache]);
  return null;
}

function Vue({ charger }: { charger: () => Promise<number> }) {
  const { valeur } = requeteEnCache(["compte", "2025-03-10"], charger);
  return <p id="vue">{valeur === undefined ? "rien" : String(valeur)}</p>;
}

async function installer() {
  const cache = new PersistentQueryCache([["restauree", { data: "ancienne" }]], async () => {});
  let n = 0;
  const attentes: (() => void)[] = [];
  const charger = () =>
    new Promise<number>((ok) => {
      const v = ++n;
      attentes.push(() => ok(v));
    });
  await monter(
    <SWRConfig value={{ provider: () => cache, keepPreviousData: true, dedupingInterval: 2000, revalidateOnFocus: false }}>
      <Lien />
      <Vue charger={charger} />
    </SWRConfig>,
  );
  const livrer = async () => {
    await act(async () => {
      attentes.shift()?.();
    });
  };
  return { cache, livrer, lectures: () => n, texte: () => document.getElementById("vue")!.textContent };
}

describe("cached queries", () => {
  it("a change makes every value stale: the view keeps its value until the new one comes", async () => {
    const q = await installer();
    expect(q.texte()).toBe("rien");
    await q.livrer();
    expect(q.texte()).toBe("1");

    await act(async () => void toutPerimer());
    expect(q.lectures()).toBe(2);
    expect(q.texte()).toBe("1");
    // A value restored at start that no view shows is dropped too.
    expect(q.cache.get("restauree")?.data).toBeUndefined();
    await q.livrer();
    expect(q.texte()).toBe("2");
  });

  it("a value replaced from outside, for the keys a test accepts, without reading again", async () => {
    const q = await installer();
    await q.livrer();
    await act(async () => modifierCache((cle) => Array.isArray(cle) && cle[0] === "compte", 40, false));
    expect(q.texte()).toBe("40");
    await act(async () => modifierCache<number>(["compte", "2025-03-10"], (v) => (v ?? 0) + 2, false));
    expect(q.texte()).toBe("42");
    expect(q.lectures()).toBe(1);
  });
});
