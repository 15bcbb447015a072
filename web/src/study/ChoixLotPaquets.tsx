// The deck picker of a mixed session, grouped by subject. It holds no state:
// every click hands the caller a new set.
import type { DeckSummary, Tree } from "../lib/localdb/lecture";
import { pluriel, traduire } from "../lib/i18n";
import { groupesDePaquets } from "../lib/study";

export interface ChoixLotPaquetsProps {
  decks: DeckSummary[];
  tree: Tree | null | undefined;
  choisis: ReadonlySet<string>;
  onChanger: (choisis: Set<string>) => void;
}

function Case({ etat }: { etat: "oui" | "non" | "partiel" }) {
  return <span className={`pt-case pt-case-${etat}`} aria-hidden />;
}

export function ChoixLotPaquets({ decks, tree, choisis, onChanger }: ChoixLotPaquetsProps) {
  const groupes = groupesDePaquets(decks, tree);
  if (groupes.length === 0) return <p className="muted pt-vide">{traduire("Aucun paquet avec des cartes. Crée des cartes d'abord.")}</p>;
  return (
    <div className="pt-groupes">
      {groupes.map((g) => {
        const ids = g.decks.map((d) => d.id);
        const pris = ids.filter((id) => choisis.has(id)).length;
        const tous = pris === ids.length;
        const total = g.decks.reduce((n, d) => n + d.total, 0);
        const nom = g.id === null ? traduire("Sans matière") : g.nom;
        const basculerGroupe = () => {
          const s = new Set(choisis);
          for (const id of ids) {
            if (tous) s.delete(id);
            else s.add(id);
          }
          onChanger(s);
        };
        return (
          <section key={g.id ?? ""} className="pt-groupe" style={{ ["--c" as string]: g.couleur }}>
            <header className="pt-groupe-tete">
              <button
                type="button"
                className="pt-groupe-case"
                role="checkbox"
                aria-checked={tous ? true : pris > 0 ? "mixed" : false}
                aria-label={nom}
                onClick={basculerGroupe}
              >
                <Case etat={tous ? "oui" : pris > 0 ? "partiel" : "non"} />
              </button>
              <span className="pt-rail" aria-hidden />
              <span className="pt-groupe-nom">{nom}</span>
              <span className="pt-groupe-total">{pluriel(total, "{n} carte", "{n} cartes", { n: total })}</span>
            </header>
            <div className="pt-decks">
              {g.decks.map((d) => {
                const oui = choisis.has(d.id);
                return (
                  <button
                    key={d.id}
                    type="button"
                    role="checkbox"
                    aria-checked={oui}
                    className={`pt-deck${oui ? " choisi" : ""}`}
                    onClick={() => {
                      const s = new Set(choisis);
                      if (!s.delete(d.id)) s.add(d.id);
                      onChanger(s);
                    }}
                  >
                    <Case etat={oui ? "oui" : "non"} />
                    <span className="pt-deck-nom">{d.name}</span>
                    <span className="pt-deck-total">{d.total}</span>
                  </button>
                );
              })}
            </div>
          </section>
        );
      })}
    </div>
  );
}
