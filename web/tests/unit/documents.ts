// PDF fixtures made on the spot: a long handout with text on every page and
// a filler stream per page (so that reading it whole would show), and a
// scanned page: a picture of text drawn in DejaVu Sans, with no text layer.
import { randomBytes } from "node:crypto";
import { createCanvas, GlobalFonts } from "@napi-rs/canvas";
import { PDFDocument, PDFName, StandardFonts } from "pdf-lib";

export const POLICE_DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
export const PHRASE_SCANNEE = "Le cœur bat plus vite";

/** A text line on every page: "Page n" and a sentence; page 150 and 280 speak of the heart. */
export function phraseDePage(n: number): string {
  if (n === 150 || n === 280) return `Le coeur et la circulation, page ${n}`;
  return `Physiologie generale, page ${n}`;
}

/** An A4 handout of `pages` pages, each with `remplissage` bytes of a stream no drawing needs. */
export async function pdfLong(pages: number, remplissage = 0): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const police = await doc.embedFont(StandardFonts.Helvetica);
  for (let n = 1; n <= pages; n++) {
    const p = doc.addPage([595, 842]);
    p.drawText(`Page ${n}`, { x: 60, y: 770, size: 22, font: police });
    p.drawText(phraseDePage(n), { x: 60, y: 720, size: 14, font: police });
    p.drawText("Etude de la frequence cardiaque et de la pression arterielle.", { x: 60, y: 690, size: 12, font: police });
    if (remplissage > 0) {
      const ref = doc.context.register(doc.context.stream(randomBytes(remplissage)));
      p.node.set(PDFName.of("VeroluneRemplissage"), ref);
    }
  }
  return doc.save();
}

/** A PNG of the sentence drawn black on white in DejaVu Sans, `largeur` px wide. */
export async function imageDeTexte(texte: string, largeur = 1240, hauteur = 360): Promise<Buffer> {
  GlobalFonts.registerFromPath(POLICE_DEJAVU, "DejaVu Sans Essai");
  const c = createCanvas(largeur, hauteur);
  const ctx = c.getContext("2d");
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, largeur, hauteur);
  ctx.fillStyle = "#111111";
  ctx.font = `${Math.round(largeur / 18)}px "DejaVu Sans Essai"`;
  ctx.fillText(texte, largeur * 0.06, hauteur * 0.45);
  return c.toBuffer("image/png");
}

/** A one-page PDF holding only a picture of the sentence: a scan, with no text to select. */
export async function pdfScanne(texte = PHRASE_SCANNEE): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const png = await doc.embedPng(await imageDeTexte(texte));
  const p = doc.addPage([595, 842]);
  p.drawImage(png, { x: 0, y: 842 - 173, width: 595, height: 173 });
  return doc.save();
}

/** One dense A4 page at 300 dpi (2,480 × 3,508): fifty lines of course text, scanned. */
export async function pdfScanneDense(lignes = 50): Promise<Uint8Array> {
  GlobalFonts.registerFromPath(POLICE_DEJAVU, "DejaVu Sans Essai");
  const [l, h] = [2480, 3508];
  const c = createCanvas(l, h);
  const ctx = c.getContext("2d");
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, l, h);
  ctx.fillStyle = "#151515";
  ctx.font = '42px "DejaVu Sans Essai"';
  const phrases = [
    "La fréquence cardiaque augmente à l'effort et diminue au repos.",
    "Le débit cardiaque est le produit du volume d'éjection par la fréquence.",
    "La pression artérielle dépend du débit et des résistances périphériques.",
    "Le système nerveux autonome règle le cœur par ses deux branches.",
  ];
  for (let i = 0; i < lignes; i++) ctx.fillText(`${i + 1}. ${phrases[i % phrases.length]}`, 180, 220 + i * 64);
  const doc = await PDFDocument.create();
  const png = await doc.embedPng(c.toBuffer("image/png"));
  const p = doc.addPage([595, 842]);
  p.drawImage(png, { x: 0, y: 0, width: 595, height: 842 });
  return doc.save();
}
