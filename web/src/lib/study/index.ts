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
export { jourLocal, joursLocauxEntre } from "./temps";
