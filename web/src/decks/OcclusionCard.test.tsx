// @vitest-environment jsdom
import "../../tests/unit/francais";
import { act } from "react";
import { describe, expect, it } from "vitest";
import { monter } from "../../tests/unit/montage";
import { OcclusionCard } from "./OcclusionCard";

const m = (id: string, g?: number, extra: Record<string, unknown> = {}) => ({ id, x: 0.1, y: 0.1, w: 0.2, h: 0.2, answer: `rép ${id}`, hint: `ind ${id}`, g, ...extra });
const masques = () => [...document.querySelectorAll<HTMLButtonElement>(".occ-masque")];
// The picture's key resolves nowhere here: the placeholder stays, masks are drawn all the same.
const champs = (mode: string, occlusions: unknown[]) => ({ imageKey: "img:essai.png", mode, occlusions });

describe("occlusion card", () => {
  it.each([
    ["fields that are not an object", "texte"],
    ["masks that are not a list", { imageKey: "img:a.png", occlusions: "a" }],
    ["a mask whose position is not a number", champs("hideAll", [m("a", undefined, { x: "1" })])],
  ])("shows %s as unreadable", async (_cas, fields) => {
    await monter(<OcclusionCard fields={fields} index={0} revele={false} />);
    expect(document.body.textContent).toBe("Occlusion illisible.");
  });

  it("colours the tested group in mode group, its masks showing their hints", async () => {
    await monter(<OcclusionCard fields={champs("group", [m("a", 2), m("b"), m("c", 2), m("d", 1)])} index={0} revele={false} />);
    expect(document.querySelector(".occ-attente")?.textContent).toBe("Chargement de l'image…");
    const [a, b, c, d] = masques();
    expect([a, c].map((x) => [x.classList.contains("occ-teste"), x.style.background, x.textContent])).toEqual([
      [true, "rgb(21, 128, 61)", "ind a"],
      [true, "rgb(21, 128, 61)", "ind c"],
    ]);
    expect([b, d].map((x) => [x.classList.contains("occ-teste"), x.textContent])).toEqual([
      [false, ""],
      [false, ""],
    ]);
  });

  it("tests an ungrouped mask alone, without a group colour, and shows answers once revealed", async () => {
    await monter(<OcclusionCard fields={champs("group", [m("a", 2), m("b"), m("c", 2)])} index={1} revele />);
    const [a, b, c] = masques();
    expect([b.className, b.style.background, b.textContent]).toEqual(["occ-masque occ-teste occ-ouvert", "", "rép b"]);
    expect([a.textContent, c.textContent]).toEqual(["", ""]);
  });

  it("draws nothing as tested past the groups when no mask stands at that index", async () => {
    await monter(<OcclusionCard fields={champs("group", [m("a", 1), m("b", 1)])} index={4} revele />);
    expect(masques().map((x) => x.className)).toEqual(["occ-masque", "occ-masque"]);
  });

  it("draws only the tested mask in mode hideOne; a click reveals it without revealing the card", async () => {
    await monter(<OcclusionCard fields={champs("hideOne", [m("a"), m("b"), m("c")])} index={1} revele={false} />);
    expect(masques()).toHaveLength(1);
    const [b] = masques();
    expect(b.textContent).toBe("ind b");
    await act(async () => b.click());
    expect([b.classList.contains("occ-ouvert"), b.textContent]).toEqual([true, "rép b"]);
    await act(async () => b.click());
    expect(b.textContent).toBe("ind b");
  });
});
