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
