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
//
// Rows may also come as pages still to decode (a large table's replies kept
// as text by the load): they count as set before anything set later, and
// every read or write decodes whatever still waits before it answers, so
// that nothing tells them from rows set one by one; `avancer` decodes them
// one page at a time ahead of that.

/** Entries per segment: well below the size where the engine's rebuilding of a Map costs a frame. */
export const TAILLE_SEGMENT = 65_536;

export class LignesParId<V> {
  private segments: Map<string, V>[];
  private readonly taille: number;
  private attente: { decoder: () => readonly V[]; idDe: (v: V) => string }[] = [];

  constructor(taille = TAILLE_SEGMENT) {
    this.taille = Math.max(1, taille);
    this.segments = [new Map()];
  }

  /** Adds a page of rows to decode later: `decoder` answers them, `idDe` gives each one's id. */
  differer(decoder: () => readonly V[], idDe: (v: V) => string): void {
    this.attente.push({ decoder, idDe });
  }

  /** The pages still to decode. */
  get enAttente(): number {
    return this.attente.length;
  }

  /** Decodes the first page still waiting; false when none waits. */
  avancer(): boolean {
    const page = this.attente.shift();
    if (page === undefined) return false;
    const rows = page.decoder();
    for (let i = 0; i < rows.length; i++) this.poser(page.idDe(rows[i]), rows[i]);
    return true;
  }

  private regler(): void {
    while (this.attente.length > 0) this.avancer();
  }

  get size(): number {
    if (this.attente.length > 0) this.regler();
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
    if (this.attente.length > 0) this.regler();
    const segments = this.segments;
    if (segments.length === 1) return segments[0].get(id);
    return this.segmentDe(id)?.get(id);
  }

  has(id: string): boolean {
    if (this.attente.length > 0) this.regler();
    return this.segmentDe(id) !== undefined;
  }

  set(id: string, valeur: V): this {
    if (this.attente.length > 0) this.regler();
    return this.poser(id, valeur);
  }

  private poser(id: string, valeur: V): this {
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
    if (this.attente.length > 0) this.regler();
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
    if (this.attente.length > 0) this.regler();
    const segments = this.segments;
    if (segments.length === 1) return Array.from(segments[0].values());
    const out: V[] = [];
    for (const s of segments) for (const v of s.values()) out.push(v);
    return out;
  }
}
