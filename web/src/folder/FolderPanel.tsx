// Managing the vault folder: renaming or moving it (the folder moves, the
// application follows, nothing is copied) and changing to another folder
// (everything copied, the old folder left as a backup).
import { useEffect, useState } from "react";
import { useConfirm, usePrompt } from "../shell/dialogues";
import { currentVault, isDesktop, messageOf, migrateVault, moveVaultTo, pickRoot, renameVault, setVaultRoot, vaultRoot } from "../lib/bridge";
import { pluriel, traduire, traduireEnNoeuds, traduireMessage } from "../lib/i18n";
import { flushLocalWrites, initLocalDB } from "../lib/localdb";
import { dernierSegment, tailleAvecPoint } from "../lib/sync/affichage";
import { abonnerLien, etatLien, type LinkState } from "../lib/sync/icloud";
import { rouvrirSurLeDossier } from "../settings/rouvrir";
import { useDurable } from "./durable";
import "./dossier.css";

type Statut =
  | { k: "repos" }
  | { k: "copie"; cible: string }
  | { k: "copie-faite"; racine: string; fichiers: number; octets: number }
  | { k: "deplace"; racine: string }
  | { k: "echec"; message: string };

export function useLien(): LinkState {
  const [lien, setLien] = useState<LinkState>(etatLien);
  useEffect(() => abonnerLien(setLien), []);
  return lien;
}

const memeDossier = (a: string, b: string) => a.replace(/[\\/]+$/, "") === b.replace(/[\\/]+$/, "");

export function FolderPanel({ integre = false }: { integre?: boolean }) {
  const [racine, setRacine] = useState<string | null>(vaultRoot);
  const [statut, setStatut] = useDurable<Statut>("dossier.statut", { k: "repos" });
  const lien = useLien();
  const confirmer = useConfirm();
  const demander = usePrompt();

  useEffect(() => {
    if (!isDesktop()) return;
    let vivant = true;
    currentVault().then(
      (r) => vivant && r && setRacine(r),
      () => undefined,
    );
    return () => {
      vivant = false;
    };
  }, []);

  if (!isDesktop()) return null;
  const copie = statut.k === "copie";
  const echouer = (e: unknown) => setStatut({ k: "echec", message: traduireMessage(messageOf(e)) });

  const changer = async () => {
    let cible: string | null;
    try {
      cible = await pickRoot(traduire("Choisir le dossier Verolune"));
    } catch (e) {
      return echouer(e);
    }
    if (!cible || (racine && memeDossier(cible, racine))) return;
    const ok = await confirmer({
      title: traduire("Utiliser « {nom} » ?", { nom: dernierSegment(cible) }),
      message: traduire(
        "Tout est COPIÉ vers {chemin} : base de révision, polys et decks. L'ancien dossier n'est pas touché et te sert de sauvegarde — tu pourras le supprimer toi-même plus tard, une fois rassuré.",
        { chemin: cible },
      ),
      okLabel: traduire("Copier et utiliser ce dossier"),
    });
    if (!ok) return;
    setStatut({ k: "copie", cible });
    try {
      await flushLocalWrites();
      const m = await migrateVault(cible);
      setVaultRoot(m.root);
      setRacine(m.root);
      rouvrirSurLeDossier();
      const etat = await initLocalDB();
      if (etat.status !== "ready") throw new Error(traduire("la nouvelle base n'a pas pu être ouverte"));
      setStatut({ k: "copie-faite", racine: m.root, fichiers: m.files, octets: m.bytes });
    } catch (e) {
      echouer(e);
    }
  };

  const deplacer = async (commande: () => Promise<string>) => {
    try {
      await flushLocalWrites();
      const nouvelle = await commande();
      setVaultRoot(nouvelle);
      setRacine(nouvelle);
      setStatut({ k: "deplace", racine: nouvelle });
    } catch (e) {
      echouer(e);
    }
  };

  const renommer = async () => {
    if (!racine) return;
    const actuel = dernierSegment(racine);
    const nom = await demander({
      title: traduire("Renommer le dossier"),
      message: traduire("Le dossier change de nom sur le disque, sans rien recopier. Tes cours, decks et révisions restent où ils sont."),
      defaultValue: actuel,
      okLabel: traduire("Renommer"),
    });
    const propre = nom?.trim();
    if (!propre || propre === actuel) return;
    await deplacer(() => renameVault(propre));
  };

  const choisirParent = async () => {
    let parent: string | null;
    try {
      parent = await pickRoot(traduire("Où déplacer le dossier Verolune ?"));
    } catch (e) {
      return echouer(e);
    }
    if (!parent) return;
    await deplacer(() => moveVaultTo(parent));
  };

  return (
    <div className={integre ? "dos-panneau dos-integre" : "dos-panneau"}>
      <p className="dos-chemin">
        <code title={racine ?? undefined}>{racine ?? "…"}</code>
      </p>
      {lien.icloud?.actif ? (
        <p>
          {traduireEnNoeuds(
            "Tes cours sont dans {icloud}, dossier {verolune} : tu les retrouves dans le gestionnaire de fichiers. Ta base de révision reste sur cet appareil.",
            { icloud: <b>iCloud Drive</b>, verolune: <b>Verolune</b> },
          )}
        </p>
      ) : (
        <>
          <p>
            {traduireEnNoeuds(
              "Renommer ou déplacer ne {recopie} : le dossier bouge, l'application suit. Tu peux aussi le renommer depuis le gestionnaire de fichiers, elle le retrouvera.",
              { recopie: <b>{traduire("recopie rien")}</b> },
            )}
          </p>
          <div className="dos-actions">
            <button type="button" disabled={copie || !racine} onClick={() => void renommer()}>
              {traduire("Renommer")}
            </button>
            <button type="button" disabled={copie || !racine} onClick={() => void choisirParent()}>
              {traduire("Déplacer")}
            </button>
          </div>
          <p>
            {traduireEnNoeuds(
              "Changer de dossier {copie} (base, polys, decks) : l'ancien dossier reste intact et te sert de sauvegarde. C'est le geste pour passer sur un autre disque.",
              { copie: <b>{traduire("copie tout")}</b> },
            )}
          </p>
          <div className="dos-actions">
            <button type="button" disabled={copie} onClick={() => void changer()}>
              {copie ? traduire("Copie en cours…") : traduire("Changer de dossier")}
            </button>
          </div>
        </>
      )}
      <LigneDeStatut statut={statut} />
    </div>
  );
}

function LigneDeStatut({ statut }: { statut: Statut }) {
  switch (statut.k) {
    case "repos":
      return null;
    case "copie":
      return (
        <p className="dos-statut" role="status">
          {traduire("Copie vers {chemin}… Ça peut prendre un moment sur de gros polys. Rien n'est supprimé.", { chemin: statut.cible })}
        </p>
      );
    case "deplace":
      return (
        <p className="dos-statut" role="status">
          {traduire("Dossier déplacé — rien n'a été copié.")}
        </p>
      );
    case "copie-faite":
      return (
        <p className="dos-statut" role="status">
          {pluriel(statut.fichiers, "{n} fichier copié — {taille}.", "{n} fichiers copiés — {taille}.", { taille: tailleAvecPoint(statut.octets) })}
        </p>
      );
    case "echec":
      return (
        <p className="dos-statut dos-danger" role="alert">
          {statut.message}
        </p>
      );
  }
}
