// The exam countdown of the title bar: the next exam's title and "J-" with
// the days left, urgent in the last week.
import { api } from "../lib/api";
import { localeDates } from "../lib/i18n";
import { cleDuCompte, periodeDuCompte, prochainExamen } from "./compteARebours";
import { requeteEnCache } from "./requetes";

export function CompteARebours() {
  const maintenant = new Date();
  const { de, a } = periodeDuCompte(maintenant);
  const { valeur } = requeteEnCache(cleDuCompte(maintenant), () => api.listEvents(de, a));
  const examen = valeur ? prochainExamen(valeur.events, maintenant) : null;
  if (!examen) return null;
  const date = examen.debut.toLocaleDateString(localeDates(), { weekday: "long", day: "numeric", month: "long", year: "numeric" });
  return (
    <span className={examen.urgent ? "countdown urgent" : "countdown"} title={date}>
      <span className="countdown-titre">{examen.titre}</span>
      <span aria-hidden> · </span>
      <b>J-{examen.jours}</b>
    </span>
  );
}
