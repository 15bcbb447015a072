// The one binary search the lists share: along indexes where a test turns
// from false to true once (sorted numbers compared with a bound, items laid
// top to bottom compared with a height), where it turns.

/** The first index in 0..n whose test holds; n when none does. The test must hold from some index on. */
export function premierVrai(n: number, test: (i: number) => boolean): number {
  let bas = 0;
  let haut = n;
  while (bas < haut) {
    const m = (bas + haut) >>> 1;
    if (test(m)) haut = m;
    else bas = m + 1;
  }
  return bas;
}
