// A table's rows in memory by id, with what the store needs of a Map: the
// same answers, the same order (first insertion; a row set again keeps its
// place, a row deleted and set again goes last), the same costs for a table
// of ordinary size.
//
// Why not one Map: the script engine grows a Map by rebuilding it whole, in
// one step the page cannot cut. Past some hundred thousand rows that one
// step takes the page far longer than a frame, and it falls in the middle
// of the start's load. Here the rows are kept in segments of at most
// `taille` entries, each a Map of its own, new rows going into the last:
// growing rebuilds one segment at most.

/** Entries per segment: well below the size where the engine's rebuilding of a Map costs a frame. */
export const TAILLE_SEGMENT = 65_536;

export class LignesParId<V> {
  private segments: Map<string, V>[];
  private readonly taille: number;

  constructor(taille = TAILLE_SEGMENT) {
    this.taille = Math.max(1, taille);
    this.segments = [new Map()];
  }

  get size(): number {
    let n = 0;
    for (const s of this.segments) n += s.size;
    return n;
  }

  private segmentDe(id: string): Map<string, V> | undefined {
    const segments = this.segments;
    for (let i = 0; i < segments.length; i++) if (segments[i].has(id)) return segments[i];
    return undefined;
  }

  get(id: string): V | undefined {
    const segments = this.segments;
    if (segments.length === 1) return segments[0].get(id);
    return this.segmentDe(id)?.get(id);
  }

  has(id: string): boolean {
    return this.segmentDe(id) !== undefined;
  }

  set(id: string, valeur: V): this {
    const segments = this.segments;
    let s: Map<string, V> | undefined = segments[segments.length - 1];
    if (segments.length > 1 || s.size >= this.taille) {
      s = this.segmentDe(id);
      if (s === undefined) {
        s = segments[segments.length - 1];
        if (s.size >= this.taille) segments.push((s = new Map()));
      }
    }
    s.set(id, valeur);
    return this;
  }

  delete(id: string): boolean {
    const s = this.segmentDe(id);
    if (s === undefined) return false;
    s.delete(id);
    // An emptied segment other than the last is dropped: lookups go through
    // every segment.
    if (s.size === 0 && this.segments.length > 1 && s !== this.segments[this.segments.length - 1]) {
      this.segments = this.segments.filter((x) => x !== s);
    }
    return true;
  }

  /** Every value, in the order above, in a new array. */
  valeurs(): V[] {
    const segments = this.segments;
    if (segments.length === 1) return Array.from(segments[0].values());
    const out: V[] = [];
    for (const s of segments) for (const v of s.values()) out.push(v);
    return out;
  }
}
