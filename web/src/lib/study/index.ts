// The study engine: FSRS scheduling under per-deck study settings, the study
// queue, backlog and leech tools, deck deadlines. Pure logic over the
// window's store; it never calls the host itself.
export * from "./reglages";
export * from "./planificateur";
export * from "./tranches";
export * from "./vie";
export * from "./moteur";
export * from "./file";
export * from "./retard";
export * from "./echeances";
export { jourLocal, joursLocauxEntre, jourDeLInstant, ajouterJours, joursEntre, estJour } from "../jours";
export { lignesVivantes } from "./magasin";
export * from "./methodeJ";
export * from "./rythme";
export * from "./itemsEdn";
export * from "./passages";
// A reading pass of a document (the review history of a card keeps its own, from ./vie).
export type { Passage } from "./passages";
export * from "./revision";
export * from "./seance";
export * from "./partiels";
export * from "./panneau";
