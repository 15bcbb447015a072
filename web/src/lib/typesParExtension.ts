// Media types by file extension: one table for every reader that names the
// type of a file it was handed without one. Each reader knows its own set of
// extensions (a course file, a deck's picture, an archive's media); any other
// name is plain bytes.

const TYPES: Readonly<Record<string, string>> = Object.freeze({
  pdf: "application/pdf",
  docx: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  doc: "application/msword",
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  svg: "image/svg+xml",
  avif: "image/avif",
  heic: "image/heic",
  txt: "text/plain",
  md: "text/markdown",
  csv: "text/csv",
  rtf: "text/rtf",
  mp3: "audio/mpeg",
  ogg: "audio/ogg",
  wav: "audio/wav",
  m4a: "audio/mp4",
  mp4: "video/mp4",
  webm: "video/webm",
});

export const TYPE_OCTETS = "application/octet-stream";

/** Pictures a deck of our own format carries. */
export const EXTENSIONS_IMAGES: ReadonlySet<string> = new Set(["png", "jpg", "jpeg", "gif", "webp", "svg", "avif"]);
/** The media of a foreign package or a progression archive: pictures, sound and video. */
export const EXTENSIONS_MEDIAS: ReadonlySet<string> = new Set([...EXTENSIONS_IMAGES, "mp3", "ogg", "wav", "m4a", "mp4", "webm"]);
/** Course files of the library: documents, pictures and plain texts. */
export const EXTENSIONS_COURS: ReadonlySet<string> = new Set([
  "pdf", "docx", "doc", "png", "jpg", "jpeg", "gif", "webp", "avif", "heic", "txt", "md", "csv", "rtf",
]);

/** The media type of a file name (its text after the last ".", in any case) among the extensions given. */
export function typeParExtension(nom: string, connues: ReadonlySet<string>): string {
  const i = nom.lastIndexOf(".");
  const ext = i < 0 ? "" : nom.slice(i + 1).toLowerCase();
  return connues.has(ext) && Object.hasOwn(TYPES, ext) ? TYPES[ext] : TYPE_OCTETS;
}
