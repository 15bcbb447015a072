import { describe, expect, it } from "vitest";
import { EXTENSIONS_COURS, EXTENSIONS_IMAGES, EXTENSIONS_MEDIAS, typeParExtension } from "./typesParExtension";

describe("media types by extension", () => {
  it.each([
    // name, course file, deck picture, package media
    ["Cours.PDF", "application/pdf", "application/octet-stream", "application/octet-stream"],
    ["schema.svg", "application/octet-stream", "image/svg+xml", "image/svg+xml"],
    ["photo.HEIC", "image/heic", "application/octet-stream", "application/octet-stream"],
    ["a.b.jpeg", "image/jpeg", "image/jpeg", "image/jpeg"],
    ["son.mp3", "application/octet-stream", "application/octet-stream", "audio/mpeg"],
    ["notes.md", "text/markdown", "application/octet-stream", "application/octet-stream"],
    ["sans-point", "application/octet-stream", "application/octet-stream", "application/octet-stream"],
    ["piege.constructor", "application/octet-stream", "application/octet-stream", "application/octet-stream"],
  ])("%s", (nom, cours, image, media) => {
    expect([typeParExtension(nom, EXTENSIONS_COURS), typeParExtension(nom, EXTENSIONS_IMAGES), typeParExtension(nom, EXTENSIONS_MEDIAS)])
      .toEqual([cours, image, media]);
  });
});
