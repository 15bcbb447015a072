// Putting a vault into iCloud and linking a second computer from the
// settings' iCloud row: two real hosts on one iCloud folder. A turns iCloud
// on; B, with courses of its own, previews the merge, unticks a doubtful
// match and links; A then sees B among its devices.
import { mkdtempSync, rmSync } from "node:fs";
import { hostname, tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { capturer, lancerNavigateur, type Fenetre } from "./navigateur";
import { lancerHarnais, type Harnais } from "./harnais";
import { ouvrirCoffreSeme, type Lignes } from "./semer";

let navigateur: Browser;
let icloud = "";
let hoteA: Harnais;
let hoteB: Harnais;
const fenetres: Fenetre[] = [];
const T = "2026-03-01T10:00:00.000Z";
const PDF = Buffer.from("%PDF-1.4\n% poly\n".repeat(30));

const arbre = (matieres: [string, string][]): Lignes => ({
  academic_years: [{ id: "y1", label: "DFGSM2", position: 0, created_at: T, updated_at: T }],
  semesters: [{ id: "s1", year_id: "y1", label: "S1", position: 0, updated_at: T }],
  subjects: matieres.map(([id, name], i) => ({ id, semester_id: "s1", name, position: i, updated_at: T })),
});

beforeAll(async () => {
  icloud = mkdtempSync(join(tmpdir(), "verolune-icloud-"));
  const env = { VEROLUNE_ICLOUD_ESSAI: icloud };
  [navigateur, hoteA, hoteB] = await Promise.all([lancerNavigateur(), lancerHarnais({ env }), lancerHarnais({ env })]);
}, 60_000);

afterAll(async () => {
  for (const f of fenetres) {
    expect(f.erreurs).toEqual([]);
    await f.contexte.close();
  }
  await navigateur?.close();
  for (const h of [hoteA, hoteB]) if (h) expect(await h.arreter()).toBe(0);
  if (icloud) rmSync(icloud, { recursive: true, force: true });
});

async function ligneICloud(page: Page) {
  await page.keyboard.press("Control+Comma");
  await page.getByRole("tab", { name: "Dossier" }).click();
  const ligne = page.getByTestId("icloud-ligne");
  await ligne.waitFor();
  return ligne;
}

describe("the iCloud row", () => {
  let A: Page;

  it("on A: turns iCloud on after a confirmation that tells the size", { timeout: 90_000 }, async () => {
    const f = await ouvrirCoffreSeme(navigateur, hoteA, {
      dossier: join(hoteA.home, "Coffre A"),
      lignes: arbre([["m1", "Cardiologie"], ["m2", "Physiologie respiratoire"]]),
      fichiers: { "Cours/DFGSM2/S1/Cardiologie/Poly valves/Poly valves.pdf": PDF },
    });
    fenetres.push(f);
    A = f.page;
    const ligne = await ligneICloud(A);
    await ligne.getByText("Range tes cours et ta progression dans ton iCloud", { exact: false }).waitFor();
    await capturer(A, "icloud-activer");
    await ligne.getByRole("button", { name: "Activer" }).click();
    const question = A.getByRole("dialog", { name: "Mettre tes cours dans iCloud ?" });
    await question.getByText(/Tes cours et tes decks pèsent \d+(,\d)? (o|Ko|Mo) \(\d+ fichiers?\)/).waitFor();
    await capturer(A, "icloud-activer-confirmation");
    await question.getByRole("button", { name: "Mettre dans iCloud" }).click();
    // The store reopens in iCloud; the settings come back on the folder tab with the note.
    await A.getByTestId("icloud-ligne").getByText(/\d+ fichiers? copiés? dans iCloud\./).waitFor({ timeout: 30_000 });
    await A.getByTestId("icloud-ligne").getByText("Activé. Ouvre Verolune sur ton autre appareil et relie-le : il retrouvera tout.").waitFor();
    await capturer(A, "icloud-active");
  });

  it("on B: previews the merge, unticks a doubtful match, links, and A sees B", { timeout: 120_000 }, async () => {
    const f = await ouvrirCoffreSeme(navigateur, hoteB, {
      dossier: join(hoteB.home, "Coffre B"),
      lignes: arbre([["c1", "Cardiologie"], ["p1", "Physio respi"]]),
    });
    fenetres.push(f);
    const B = f.page;
    const ligne = await ligneICloud(B);
    await ligne.getByText("Des cours Verolune sont déjà dans ton iCloud.", { exact: false }).waitFor();
    await ligne.getByRole("button", { name: "Relier…" }).click();
    const dialogue = B.getByRole("dialog", { name: "Relier cet ordinateur à ton iCloud" });
    await dialogue.getByText("Déjà des deux côtés : réunis en un seul").waitFor({ timeout: 30_000 });
    const doute = dialogue.getByRole("checkbox");
    await dialogue.getByText("(à vérifier)").waitFor();
    expect(await doute.isChecked()).toBe(true);
    await capturer(B, "icloud-liaison-apercu");
    await doute.uncheck();
    await dialogue.getByText("Ce que tu décoches est ajouté à part, avec tout ce qu'il contient.").waitFor();
    await dialogue.getByText("Seulement sur cet ordinateur : ajouté à iCloud").waitFor();
    await dialogue.locator("li", { hasText: "Physio respi" }).last().waitFor();
    await capturer(B, "icloud-liaison-decoche");
    await dialogue.getByRole("button", { name: "Relier", exact: true }).click();
    await dialogue.getByText("Cet ordinateur est relié.", { exact: false }).waitFor({ timeout: 40_000 });
    await capturer(B, "icloud-liaison-faite");
    await dialogue.getByRole("button", { name: "Terminé" }).click();

    const depuis = Date.now();
    // B is named after its computer (both hosts run on this one here).
    await A.getByTestId("icloud-ligne").getByText(`Relié à ${hostname()} (vu à l'instant).`).waitFor({ timeout: 12_000 });
    expect(Date.now() - depuis).toBeLessThan(12_000);
    await capturer(A, "icloud-a-voit-b");
  });
});
