// Paths of the day charts on a 100 × 100 drawing: one value (or none) per
// day, days without value breaking the curve, each piece a monotone cubic
// so that the curve never overshoots between two days.

export interface Point {
  x: number;
  y: number;
}

export interface Morceau {
  points: Point[];
  /** The curve through the points; empty for a piece of one point (drawn as a dot). */
  courbe: string;
}

const f = (n: number) => String(Math.round(n * 1000) / 1000);

/** The x of day i of n: spread over the width, the middle for a single day. */
export function xDuJour(i: number, n: number): number {
  return n <= 1 ? 50 : (i / (n - 1)) * 100;
}

/** A smooth curve through points in increasing x that rises or falls only where they do. */
export function courbeMonotone(points: readonly Point[]): string {
  const n = points.length;
  if (n < 2) return "";
  const h: number[] = [];
  const m: number[] = [];
  for (let k = 0; k < n - 1; k++) {
    h.push(points[k + 1].x - points[k].x);
    m.push(h[k] === 0 ? 0 : (points[k + 1].y - points[k].y) / h[k]);
  }
  const t: number[] = new Array(n);
  t[0] = m[0];
  t[n - 1] = m[n - 2];
  for (let k = 1; k < n - 1; k++) {
    const avant = m[k - 1];
    const apres = m[k];
    if (avant === 0 || apres === 0 || avant > 0 !== apres > 0) {
      t[k] = 0;
    } else {
      const w1 = 2 * h[k] + h[k - 1];
      const w2 = h[k] + 2 * h[k - 1];
      t[k] = (w1 + w2) / (w1 / avant + w2 / apres);
    }
  }
  let d = `M${f(points[0].x)} ${f(points[0].y)}`;
  for (let k = 0; k < n - 1; k++) {
    const a = points[k];
    const b = points[k + 1];
    const tiers = h[k] / 3;
    d += `C${f(a.x + tiers)} ${f(a.y + t[k] * tiers)} ${f(b.x - tiers)} ${f(b.y - t[k + 1] * tiers)} ${f(b.x)} ${f(b.y)}`;
  }
  return d;
}

/** The pieces of a series scaled to `top`: runs of days that have a value. */
export function morceaux(valeurs: readonly (number | null)[], top: number): Morceau[] {
  const n = valeurs.length;
  const liste: Morceau[] = [];
  let courant: Point[] = [];
  const fermer = () => {
    if (courant.length > 0) liste.push({ points: courant, courbe: courbeMonotone(courant) });
    courant = [];
  };
  valeurs.forEach((v, i) => {
    if (v === null || !Number.isFinite(v)) return fermer();
    courant.push({ x: xDuJour(i, n), y: 100 - (v / (top || 1)) * 100 });
  });
  fermer();
  return liste;
}

/** The area under a piece's curve, down to the base line. */
export function aireSous(m: Morceau): string {
  if (m.courbe === "") return "";
  const premier = m.points[0];
  const dernier = m.points[m.points.length - 1];
  return `${m.courbe}L${f(dernier.x)} 100L${f(premier.x)} 100Z`;
}

/** The day nearest a fraction of the chart's width. */
export function jourSousPointeur(fraction: number, n: number): number {
  if (n <= 1) return 0;
  return Math.min(n - 1, Math.max(0, Math.round(fraction * (n - 1))));
}

/** Arrow keys over the chart: from no selection, Left takes the last day and Right the first. */
export function jourAuClavier(selection: number | null, sens: -1 | 1, n: number): number | null {
  if (n === 0) return null;
  if (selection === null) return sens < 0 ? n - 1 : 0;
  return Math.min(n - 1, Math.max(0, selection + sens));
}
