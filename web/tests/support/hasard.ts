// A small seeded random source for tests that replay a run from its seed.
export function hasard(graine: number) {
  let a = graine >>> 0;
  const r = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return { r, entier: (n: number) => Math.floor(r() * n), choisir: <T,>(l: readonly T[]) => l[Math.floor(r() * l.length)] };
}
