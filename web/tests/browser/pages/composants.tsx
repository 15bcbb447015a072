// Test page: every shared component of the style sheet on one screen, with
// the theme switch, booted like a window of the app (theme, then language).
import { createRoot } from "react-dom/client";
import { ArrowLeft, Loader, Plus, Trash2 } from "lucide-react";
import "../../../src/styles/index.css";
import { appliquerLangue } from "../../../src/lib/i18n";
import { suivreThemeSysteme } from "../../../src/lib/theme";
import { ThemeToggle } from "../../../src/components/ThemeToggle";

suivreThemeSysteme();
appliquerLangue();

function Page() {
  return (
    <div className="content">
      <div className="screenhead">
        <h1>Composants</h1>
        <span className="screenhead-sub">Tous les éléments partagés</span>
        <div className="screenhead-actions">
          <ThemeToggle showLabel className="essai-bascule" />
          <ThemeToggle />
        </div>
      </div>
      <nav className="breadcrumb">
        <a href="#annee">Année</a>
        <span className="crumb-sep">/</span>
        <span aria-current="page">Cardiologie</span>
      </nav>

      <section className="panel">
        <div className="panel-head">
          <h2>Boutons</h2>
          <a id="lien" href="#lien">Un lien</a>
        </div>
        <div className="panel-body" style={{ display: "flex", flexWrap: "wrap", gap: 8, alignItems: "center" }}>
          <button id="bouton">Bouton</button>
          <button id="bouton-off" disabled>Désactivé</button>
          <button id="primaire" className="btn-add"><Plus size={14} /> Ajouter</button>
          <button id="primaire-off" className="btn-add" disabled>Ajouter</button>
          <button className="btn-ghost">Secondaire</button>
          <button className="icon-btn" aria-label="Ajouter"><Plus size={14} /></button>
          <button id="danger" className="icon-btn icon-btn-danger" aria-label="Supprimer"><Trash2 size={14} /></button>
          <button className="btn-inline">Petit</button>
          <button className="btn-inline on">Petit actif</button>
          <button id="lien-bouton" className="link">Bouton texte</button>
          <button className="reviewbtn">Réviser <span className="n">12</span></button>
          <button className="reviewbtn ghost">Plus tard</button>
          <button className="reviewbtn" aria-disabled="true">Indisponible</button>
          <button className="backlink"><ArrowLeft size={13} /> Retour</button>
          <Loader className="spin" size={16} />
        </div>
      </section>

      <section className="panel">
        <div className="panel-head"><h2>Contrôles</h2></div>
        <div className="panel-body" style={{ display: "grid", gap: 12 }}>
          <div className="seg" style={{ justifySelf: "start" }}>
            <button className="on">Jour</button>
            <button>Semaine</button>
            <button>Mois</button>
          </div>
          <div style={{ display: "flex", gap: 8 }}>
            <span className="badge">Neutre</span>
            <span className="badge ok">À jour</span>
            <span className="badge warn">En retard</span>
          </div>
          <div style={{ display: "flex", gap: 16, alignItems: "center" }}>
            <span className="ronds"><span className="rond plein" /><span className="rond plein" /><span className="rond" /></span>
            <span className="ronds ronds-l"><button className="rond plein" aria-label="1" /><button className="rond" aria-label="2" /></span>
            <span className="ronds ronds-s"><span className="rond plein" /><span className="rond" /></span>
            <span className="ronds ronds-xs"><span className="rond plein" /><span className="rond" /></span>
          </div>
          <label className="label" htmlFor="champ">Titre</label>
          <input id="champ" placeholder="Un titre" />
          <select defaultValue="b"><option value="a">Premier</option><option value="b">Deuxième</option></select>
          <textarea rows={2} defaultValue="Un texte" />
          <div style={{ display: "flex", gap: 12, alignItems: "center" }}>
            <label><input type="checkbox" defaultChecked /> Coché</label>
            <label><input type="radio" defaultChecked /> Choisi</label>
            <input type="range" style={{ width: 160 }} />
            <span>Touche <kbd>⌘</kbd> <span className="kbd">K</span></span>
          </div>
        </div>
      </section>

      <section className="panel flush">
        <div className="panel-head"><h3 className="sechead">TEXTES</h3></div>
        <div className="panel-body" style={{ display: "flex", gap: 14, alignItems: "center" }}>
          <span className="rail" style={{ ["--c" as string]: "#ff9500" }} />
          <span className="type-dot" style={{ ["--c" as string]: "var(--carte-3)" }} />
          <span className="muted">Secondaire</span>
          <span className="dim">Discret</span>
          <span className="small">Petit</span>
          <span className="cap-first">première lettre</span>
        </div>
      </section>

      <div className="card" style={{ marginTop: 14 }}>
        <p>Une carte pleine largeur. Les chiffres 0123456789 sont tabulaires.</p>
      </div>

      <div className="modal-back" style={{ position: "fixed", inset: "auto 24px 80px auto", padding: 0, background: "none" }}>
        <div id="dialogue" className="modal" role="dialog" aria-label="Dialogue">
          <h2>Un dialogue</h2>
          <p className="dim">Il suit le thème sans rechargement.</p>
          <div style={{ display: "flex", gap: 8, justifyContent: "flex-end" }}>
            <button className="btn-ghost">Annuler</button>
            <button className="btn-add">Valider</button>
          </div>
        </div>
      </div>

      <div className="annonces">
        <div className="annonce">Carte enregistrée</div>
      </div>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Page />);
