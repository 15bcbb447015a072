// Test page: the small shared pieces (chains, badges, tile menu, option list,
// arrangement bar, section headers, formulas, portrait guard), booted like a
// window of the app.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { Pencil, Trash2 } from "lucide-react";
import "../../../src/styles/index.css";
import { appliquerLangue } from "../../../src/lib/i18n";
import { suivreThemeSysteme } from "../../../src/lib/theme";
import { ThemeToggle } from "../../../src/components/ThemeToggle";
import { Chaine, tailleChaine } from "../../../src/components/Chaine";
import { ListeOptions, MenuVignette } from "../../../src/components/MenuVignette";
import { BadgeMatiere, BadgePartie, BarreRangement, EnteteSection, useReplis } from "../../../src/components/Rangement";
import { couleurMatiere } from "../../../src/lib/library/matieres";
import { renderMath } from "../../../src/lib/renderMath";
import { GardePortrait } from "../../../src/input/GardePortrait";

suivreThemeSysteme();
appliquerLangue();

const MATIERES = ["Cardiologie", "Pneumologie", "Néphrologie", "Hématologie", "Endocrinologie", "Gastro-entérologie", "Neurologie", "Dermatologie", "Rhumatologie", "Pédiatrie"];

const FORMULES = [
  ["inline", "Débit cardiaque : $Q = VES \\times FC$ au repos."],
  ["display", "Loi de Poiseuille : $$R = \\frac{8 \\eta L}{\\pi r^4}$$"],
  ["erreur", "Erreur : $\\frac{a$ reste lisible."],
  ["lien", "Lien : $\\href{javascript:alert(1)}{clic}$"],
  ["vide", "Prix : $$ seul"],
];

function Page() {
  const [choisie, setChoisie] = useState<string | null>("m2");
  const [filtre, setFiltre] = useState("");
  const [groupe, setGroupe] = useState(true);
  const [nom, setNom] = useState("Cardiologie");
  const { replis, basculer } = useReplis("essai.replis");
  const options = MATIERES.map((n, i) => ({ id: `m${i}`, nom: n, groupe: i < 5 ? "DFGSM2 · S1" : "DFGSM2 · S2" }));
  return (
    <div className="content" style={{ maxWidth: 760 }}>
      <div className="screenhead">
        <h1>Pièces</h1>
        <div className="screenhead-actions">
          <ThemeToggle showLabel className="essai-bascule" />
          <MenuVignette
            items={[
              { cle: "renommer", libelle: "Renommer", icone: <Pencil size={14} />, indice: "R" },
              {
                cle: "matiere",
                libelle: "Changer de matière",
                marque: true,
                tiroir: {
                  titre: "Matière",
                  rendu: (fermer) => (
                    <ListeOptions
                      options={options}
                      valeur={choisie}
                      vide="Aucune matière"
                      onChoisir={(id) => {
                        setChoisie(id);
                        fermer();
                      }}
                    />
                  ),
                },
              },
              { cle: "supprimer", libelle: "Supprimer", icone: <Trash2 size={14} />, danger: true, separe: true },
            ]}
          />
        </div>
      </div>

      <section className="panel" id="chaines">
        <div className="panel-head"><h2>Chaînes</h2></div>
        <div className="panel-body" style={{ display: "grid", gap: 18 }}>
          <Chaine
            label="Relectures"
            note={<>Prochaine relecture <b>dans 7 jours</b></>}
            maillons={[
              { cle: "j0", perle: "J0", ton: "bon", dessous: "lu" },
              { cle: "j1", perle: "J1", ton: "moyen", ecart: "1 j", poids: tailleChaine(1), dessous: "moyen" },
              { cle: "j3", perle: "J3", ton: "faible", ecart: "2 j", poids: tailleChaine(2), actif: true, onChoisir: () => {} },
              { cle: "j7", perle: "J7", ton: "accent", ecart: "4 j", poids: tailleChaine(4) },
              { cle: "j30", perle: "J30", futur: true, ecart: "23 j", poids: tailleChaine(23), titre: "À venir" },
            ]}
          />
          <Chaine
            taille="s"
            echelle="fixe"
            balise="div"
            label="Historique"
            className="essai-fixe"
            maillons={[
              { cle: "a", perle: 1, ton: "bleu" },
              { cle: "b", perle: 2, ton: "neutre", poids: 1 },
              { cle: "c", perle: 3, ton: "bon", poids: 6 },
            ]}
          />
          <Chaine label="Seule" maillons={[{ cle: "seule", perle: "1" }]} className="essai-seule" />
        </div>
      </section>

      <section className="panel" id="badges">
        <div className="panel-head"><h2>Badges</h2></div>
        <div className="panel-body" style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
          {MATIERES.slice(0, 4).map((m, i) => (
            <BadgeMatiere key={m} nom={m} couleur={couleurMatiere(null, i)} />
          ))}
          <BadgeMatiere nom="Cardiologie" couleur={couleurMatiere(null, 0)} second="ECG" />
          <BadgeMatiere nom={null} />
          <BadgePartie nom="Partie 2" couleur="#0b8043" />
          <BadgePartie nom={null} />
        </div>
      </section>

      <section className="panel" id="rangement">
        <div className="panel-head"><h2>Rangement</h2></div>
        <BarreRangement filtre={filtre} onFiltre={setFiltre} groupe={groupe} onGroupe={setGroupe} />
        {["s1", "s2"].map((cle) => (
          <div className="rng-section" key={cle}>
            <EnteteSection
              nom={cle === "s1" ? nom : "Sans matière"}
              compte={cle === "s1" ? 12 : 3}
              replie={replis.has(cle)}
              onBasculer={() => basculer(cle)}
              onRenomme={cle === "s1" ? setNom : undefined}
              fin={<span className="rng-badge">2</span>}
            />
            {!replis.has(cle) && <div className="rng-vide">Rien ici pour l'instant.</div>}
          </div>
        ))}
      </section>

      <section className="panel" id="formules">
        <div className="panel-head"><h2>Formules</h2></div>
        <div className="panel-body" style={{ display: "grid", gap: 10 }}>
          {FORMULES.map(([id, texte]) => (
            <div key={id} id={`formule-${id}`} dangerouslySetInnerHTML={{ __html: renderMath(texte) }} />
          ))}
        </div>
      </section>

      <section className="panel" id="portrait">
        <GardePortrait pourquoi="Les paquets s'affichent en grille, avec leurs compteurs.">
          <div className="panel-body" id="contenu-garde">Contenu visible en paysage</div>
        </GardePortrait>
      </section>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Page />);
