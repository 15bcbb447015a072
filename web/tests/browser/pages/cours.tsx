// Test page: a course document opened in another program, with the watch
// that takes it back and the notice, on the window's real store and bridge.
// The test serves it under the harness's address.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import "../../../src/styles/index.css";
import { appliquerLangue } from "../../../src/lib/i18n";
import { initLocalDB } from "../../../src/lib/localdb";
import { importDocument, openDocument, relForDoc } from "../../../src/lib/library/fichiers";
import { startExternalEditWatch } from "../../../src/lib/library/decouverte";
import { suivreThemeSysteme } from "../../../src/lib/theme";
import { ToastDocumentsRepris } from "../../../src/library/ToastDocumentsRepris";

suivreThemeSysteme();
appliquerLangue();

function Page() {
  const [doc, setDoc] = useState<string | null>(null);
  const [chemin, setChemin] = useState("");
  async function importer() {
    const octets = new TextEncoder().encode("%PDF-1.4 essai");
    const id = await importDocument({ name: "Cardio.pdf", type: "application/pdf", size: octets.length, arrayBuffer: async () => octets.buffer });
    setDoc(id);
    setChemin((await relForDoc(id)) ?? "");
  }
  return (
    <div className="content" style={{ maxWidth: 760 }}>
      <h1>Cours</h1>
      <button type="button" onClick={() => void importer()}>
        Importer
      </button>
      <button type="button" disabled={!doc} onClick={() => doc && void openDocument({ id: doc })}>
        Ouvrir ailleurs
      </button>
      <p id="chemin">{chemin}</p>
      <ToastDocumentsRepris />
    </div>
  );
}

void initLocalDB().then((etat) => {
  if (etat.status !== "ready") throw new Error(`magasin : ${JSON.stringify(etat)}`);
  startExternalEditWatch();
  createRoot(document.getElementById("root")!).render(<Page />);
});
