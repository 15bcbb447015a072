import { afterEach, describe, expect, it, vi } from "vitest";
import { imageDuPressePapiers, imageDuTransfert } from "./transfert";

const fichier = (nom: string, type: string) => new File(["x"], nom, { type });
const transfert = (files: File[], items: { kind: string; type: string; f: File | null }[] = []) =>
  ({ files, items: items.map((i) => ({ kind: i.kind, type: i.type, getAsFile: () => i.f })) }) as unknown as DataTransfer;

it.each([
  ["nothing", null, null],
  ["the first picture file", transfert([fichier("a.txt", "text/plain"), fichier("b.png", "image/png"), fichier("c.jpg", "image/jpeg")]), "b.png"],
  ["files before items", transfert([fichier("f.gif", "image/gif")], [{ kind: "file", type: "image/png", f: fichier("i.png", "image/png") }]), "f.gif"],
  ["an item of kind file", transfert([], [{ kind: "string", type: "image/png", f: null }, { kind: "file", type: "image/webp", f: fichier("w.webp", "image/webp") }]), "w.webp"],
  ["no picture", transfert([fichier("a.pdf", "application/pdf")], [{ kind: "file", type: "text/html", f: fichier("h", "text/html") }]), null],
])("%s", (_cas, donnees, nom) => {
  expect(imageDuTransfert(donnees)?.name ?? null).toBe(nom);
});

describe("the clipboard picture", () => {
  const item = (types: string[]) => ({ types, getType: async (t: string) => new Blob(["x"], { type: t }) });
  afterEach(() => vi.unstubAllGlobals());
  it.each([
    ["the first picture item, in its type", async () => [item(["text/plain"]), item(["text/html", "image/jpeg"]), item(["image/png"])], "image/jpeg"],
    ["no picture", async () => [item(["text/plain"])], null],
    ["a refused read", async () => Promise.reject(new Error("NotAllowedError")), null],
  ])("%s", async (_cas, read, type) => {
    vi.stubGlobal("navigator", { clipboard: { read } });
    expect((await imageDuPressePapiers())?.type ?? null).toBe(type);
  });
  it("no clipboard at all", async () => {
    vi.stubGlobal("navigator", {});
    expect(await imageDuPressePapiers()).toBeNull();
  });
});
