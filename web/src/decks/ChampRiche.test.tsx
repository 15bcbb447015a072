// @vitest-environment jsdom
import "../../tests/unit/francais";
import { act, createRef } from "react";
import { expect, it, vi } from "vitest";
import { monter } from "../../tests/unit/montage";
import { ChampRiche, type ChampRicheHandle } from "./ChampRiche";

// The test document has no editing commands: insertion takes its fallback.
it("inserts at the remembered caret by hand when the editing command is refused, then notifies", async () => {
  const champ = createRef<ChampRicheHandle>();
  const change = vi.fn();
  await monter(<ChampRiche ref={champ} placeholder="Recto" onChange={change} htmlInitial="<p>ab</p>" />);
  const el = champ.current!.element()!;
  expect(el.getAttribute("data-vide")).toBeNull();

  const texte = el.querySelector("p")!.firstChild!;
  const r = document.createRange();
  r.setStart(texte, 1);
  r.collapse(true);
  document.getSelection()!.removeAllRanges();
  document.getSelection()!.addRange(r);
  document.dispatchEvent(new Event("selectionchange"));

  await act(async () => champ.current!.inserer(`<img src="u" data-mkey="img:k.png">`));
  expect(champ.current!.lireHtml()).toBe(`<p>a<img src="u" data-mkey="img:k.png">b</p>`);
  expect(change).toHaveBeenCalledTimes(1);

  // No caret in the field any more: the end of the field.
  document.getSelection()!.removeAllRanges();
  await act(async () => champ.current!.poserHtml(""));
  expect(el.getAttribute("data-vide")).toBe("1");
  await act(async () => champ.current!.inserer("<b>x</b>"));
  expect(champ.current!.lireHtml()).toBe("<b>x</b>");
});

it("cleans the HTML it is given and shows its placeholder only while empty", async () => {
  const champ = createRef<ChampRicheHandle>();
  await monter(<ChampRiche ref={champ} placeholder="Verso" />);
  const el = champ.current!.element()!;
  expect([el.getAttribute("data-vide"), el.getAttribute("data-placeholder")]).toEqual(["1", "Verso"]);
  await act(async () => champ.current!.poserHtml(`<a href="javascript:x()" onclick="y()">l</a><iframe src="z"></iframe><table></table>`));
  expect(champ.current!.lireHtml()).toBe("<a>l</a><table></table>");
  expect(el.getAttribute("data-vide")).toBeNull();
});
