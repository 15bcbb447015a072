// Pictures handed over by a paste or a drop.

/** The first picture file of pasted or dropped data: its files first, then its items of kind file. */
export function imageDuTransfert(donnees: DataTransfer | null | undefined): File | null {
  if (!donnees) return null;
  for (const f of Array.from(donnees.files ?? [])) if (f.type.startsWith("image/")) return f;
  for (const item of Array.from(donnees.items ?? [])) {
    if (item.kind !== "file" || !item.type.startsWith("image/")) continue;
    const f = item.getAsFile();
    if (f) return f;
  }
  return null;
}

/** The first picture of the system clipboard, in its own type; none when there is none or the read is refused. */
export async function imageDuPressePapiers(): Promise<Blob | null> {
  try {
    const presse = globalThis.navigator?.clipboard;
    if (!presse?.read) return null;
    for (const item of await presse.read()) {
      const type = item.types.find((t) => t.startsWith("image/"));
      if (type) return await item.getType(type);
    }
    return null;
  } catch {
    return null;
  }
}
