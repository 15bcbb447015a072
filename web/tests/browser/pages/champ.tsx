// Test page: the rich text fields with their toolbar and formula preview,
// and an occlusion card, booted like a window of the app. A small stand-in
// for the host serves the occlusion picture as a vault file.
import { useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import "../../../src/styles/index.css";
import { appliquerLangue } from "../../../src/lib/i18n";
import { suivreThemeSysteme } from "../../../src/lib/theme";
import { ApercuFormule, BarreFormat } from "../../../src/decks/BarreFormat";
import { ChampRiche, type ChampRicheHandle } from "../../../src/decks/ChampRiche";
import { OcclusionCard } from "../../../src/decks/OcclusionCard";

const IMAGE =
  "data:image/svg+xml," +
  encodeURIComponent(
    `<svg xmlns="http://www.w3.org/2000/svg" width="800" height="400" viewBox="0 0 800 400">` +
      `<rect width="800" height="400" fill="#f1f5f9"/><circle cx="200" cy="200" r="120" fill="#fca5a5"/>` +
      `<rect x="420" y="90" width="300" height="220" rx="24" fill="#93c5fd"/></svg>`,
  );

(window as unknown as { __VEROLUNE__: unknown }).__VEROLUNE__ = {
  invoke: async (cmd: string, args: { rel?: string } = {}) => {
    if (cmd === "vault_exists") return args.rel === "_Images/essai.svg";
    if (cmd === "vault_path") return `/coffre/${args.rel}`;
    throw `Command ${cmd} not found`;
  },
  convertFileSrc: () => IMAGE,
  emit: async () => undefined,
  listen: async () => () => undefined,
  label: "main",
};

suivreThemeSysteme();
appliquerLangue();

const OCCLUSION = {
  imageKey: "img:essai.svg",
  mode: "hideOne",
  occlusions: [
    { id: "a1", x: 0.1, y: 0.2, w: 0.3, h: 0.6, answer: "Cœur", hint: "" },
    { id: "a2", x: 0.52, y: 0.22, w: 0.38, h: 0.56, answer: "Poumon", hint: "organe" },
    { id: "a3", x: 0.02, y: 0.02, w: 0.1, h: 0.1, answer: "Coin", hint: "" },
  ],
};

declare global {
  interface Window {
    essai: { poser(id: string, html: string): void; html(id: string): string };
  }
}

function Page() {
  const champs = { a: useRef<ChampRicheHandle>(null), b: useRef<ChampRicheHandle>(null) };
  const dernier = useRef<ChampRicheHandle | null>(null);
  const [apercu, setApercu] = useState("");
  const suivre = (nom: "a" | "b") => () => {
    dernier.current = champs[nom].current;
    setApercu(dernier.current?.lireHtml() ?? "");
  };
  window.essai = {
    poser: (id, html) => champs[id as "a" | "b"].current?.poserHtml(html),
    html: (id) => champs[id as "a" | "b"].current?.lireHtml() ?? "",
  };
  return (
    <div className="content" style={{ maxWidth: 760 }}>
      <section id="editeur" style={{ display: "flex", flexDirection: "column", gap: 8, paddingBottom: 260 }}>
        <BarreFormat champ={() => dernier.current} onChange={() => setApercu(dernier.current?.lireHtml() ?? "")} />
        <ChampRiche id="champ-a" ref={champs.a} placeholder="Recto" onFocus={suivre("a")} onChange={suivre("a")} />
        <ChampRiche id="champ-b" ref={champs.b} placeholder="Verso" onFocus={suivre("b")} onChange={suivre("b")} />
        <ApercuFormule html={apercu} />
      </section>
      <section id="occlusion" style={{ width: 640 }}>
        <OcclusionCard fields={OCCLUSION} index={1} revele={false} />
      </section>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Page />);
