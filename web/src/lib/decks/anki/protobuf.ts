// The media map of newer packages: a protobuf message whose repeated field 1
// holds one entry per media file, in position order, each naming its file in
// its own field 1. Only what that needs is read; a damaged message ends the
// reading with what was read so far.

interface Champ {
  numero: number;
  type: number;
  octets?: Uint8Array;
}

function* champs(b: Uint8Array): Generator<Champ> {
  let i = 0;
  const varint = (): number | undefined => {
    let v = 0;
    let facteur = 1;
    while (i < b.length) {
      const o = b[i++];
      v += (o & 0x7f) * facteur;
      if ((o & 0x80) === 0) return v;
      facteur *= 128;
      if (facteur > 2 ** 63) return undefined;
    }
    return undefined;
  };
  while (i < b.length) {
    const cle = varint();
    if (cle === undefined) return;
    const numero = Math.floor(cle / 8);
    const type = cle % 8;
    if (type === 0) {
      if (varint() === undefined) return;
      yield { numero, type };
    } else if (type === 1 || type === 5) {
      const n = type === 1 ? 8 : 4;
      if (i + n > b.length) return;
      i += n;
      yield { numero, type };
    } else if (type === 2) {
      const n = varint();
      if (n === undefined || i + n > b.length) return;
      const octets = b.subarray(i, i + n);
      i += n;
      yield { numero, type, octets };
    } else return;
  }
}

const utf8 = new TextDecoder();

/** The file names of the map in position order; an entry without a name gives "". */
export function lireCarteMediaProtobuf(b: Uint8Array): string[] {
  const noms: string[] = [];
  for (const c of champs(b)) {
    if (c.numero !== 1 || !c.octets) continue;
    let nom = "";
    for (const d of champs(c.octets)) {
      if (d.numero === 1 && d.octets) {
        nom = utf8.decode(d.octets);
        break;
      }
    }
    noms.push(nom);
  }
  return noms;
}
