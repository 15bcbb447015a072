// Test page: the AI prompt sheet of the kind named in the address
// (?genre=cartes or ?genre=qcm), with a button that opens it again and a
// record of the import hand-overs in window.importes.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import "../../../src/styles/index.css";
import { appliquerLangue } from "../../../src/lib/i18n";
import { suivreThemeSysteme } from "../../../src/lib/theme";
import { FeuilleIA } from "../../../src/qcm/FeuilleIA";

suivreThemeSysteme();
appliquerLangue();

declare global {
  interface Window {
    importes: number;
  }
}
window.importes = 0;

const genre = new URLSearchParams(location.search).get("genre") === "cartes" ? "cartes" : "qcm";

function Page() {
  const [ouverte, setOuverte] = useState(true);
  return (
    <div className="content">
      <button id="ouvrir" onClick={() => setOuverte(true)}>
        Ouvrir
      </button>
      {ouverte && <FeuilleIA genre={genre} fermer={() => setOuverte(false)} importer={() => (window.importes += 1)} />}
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Page />);
