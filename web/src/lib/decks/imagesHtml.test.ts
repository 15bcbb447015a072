// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { Blob as BlobNode } from "node:buffer";
import { module } from "../../../tests/unit/coffreImages";

// The page's Blob of the test document cannot give its bytes back: the
// cached picture is handed over as the runtime's own.
const image = () => new BlobNode([new Uint8Array([1])], { type: "image/png" }) as unknown as Blob;

describe("note HTML for display", () => {
  it("gives every keyed picture an address valid now, concurrently, and leaves the rest as stored", async () => {
    const m = module({ fichiers: { "_Images/a.png": [1] } });
    await m.cache.cacheBlob("img:b.png", image());
    const html = `<p>x</p><img data-mkey="img:a.png" src="vieux"><img src="autre.png"><img data-mkey="img:manque.png" src="garde">`
      + `<img data-mkey="img:b.png" style="max-width:100%">`;
    expect(await m.images.resoudreImagesHtml(html)).toBe(
      `<p>x</p><img data-mkey="img:a.png" src="asset://localhost/${encodeURIComponent("/coffre/_Images/a.png")}">`
        + `<img src="autre.png"><img data-mkey="img:manque.png" src="garde">`
        + `<img data-mkey="img:b.png" style="max-width:100%" src="blob:essai/1">`,
    );
    const brut = "<b>sans clé</b> <img src=x>";
    expect(await m.images.resoudreImagesHtml(brut)).toBe(brut);
  });
});

