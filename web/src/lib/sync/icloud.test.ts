import { describe, expect, it } from "vitest";
import { createBridge } from "../bridge";
import { demarrerICloud, etatICloudConnu } from "./icloud";

function lien(reponse: () => unknown) {
  const vus: string[] = [];
  const store = {
    bridge: createBridge(async (cmd) => {
      vus.push(cmd);
      return reponse();
    }),
    observerLesEcritures: (fn: unknown) => vus.push(`écritures:${fn}`),
    observerLaMeta: (noms: unknown, fn: unknown) => vus.push(`méta:${noms}:${fn}`),
  };
  return { store, vus };
}

describe("starting the journal link", () => {
  it("stops the previous link, then reads the iCloud state", async () => {
    const etat = { disponible: true, conteneur: "/icloud", actif: false, donneesPresentes: false };
    const { store, vus } = lien(() => etat);
    await demarrerICloud(store);
    expect(vus).toEqual(["écritures:null", "méta:null:null", "icloud_etat"]);
    expect(etatICloudConnu()).toEqual(etat);
  });

  it("records the state as unknown when the host cannot tell", async () => {
    const { store } = lien(() => {
      throw "boom";
    });
    await expect(demarrerICloud(store)).resolves.toBeUndefined();
    expect(etatICloudConnu()).toBeNull();
  });
});
