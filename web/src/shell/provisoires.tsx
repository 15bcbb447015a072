// The screens the routes show, most of them loaded with their own page so
// that a window's start does not wait for their code.
import { lazy } from "react";
import type { CibleFenetre } from "../lib/shell/fenetres";

// Inside the layout
export { Dashboard } from "../planning/Dashboard";
// The planning page's code loads with that page only.
const PagePlanning = lazy(() => import("../planning/Planning").then((m) => ({ default: m.Planning })));
export const Planning = () => <PagePlanning />;
// The library's pages load with the first of them: the home screen, whose
// code comes with the window's start, does not wait for theirs.
const PageAnnees = lazy(() => import("../library/Arbre").then((m) => ({ default: m.LibraryYears })));
export const LibraryYears = () => <PageAnnees />;
const PageSemestres = lazy(() => import("../library/Arbre").then((m) => ({ default: m.LibrarySemesters })));
export const LibrarySemesters = () => <PageSemestres />;
const PageMatieres = lazy(() => import("../library/Arbre").then((m) => ({ default: m.LibrarySubjects })));
export const LibrarySubjects = () => <PageMatieres />;
const PageMatiere = lazy(() => import("../library/Matiere").then((m) => ({ default: m.LibrarySubjectGroupes })));
export const LibrarySubjectGroupes = () => <PageMatiere />;
const PageGroupe = lazy(() => import("../library/Groupe").then((m) => ({ default: m.LibraryGroupe })));
export const LibraryGroupe = () => <PageGroupe />;
const PageDecks = lazy(() => import("../decks/Decks").then((m) => ({ default: m.Decks })));
export const Decks = () => <PageDecks />;
const EcranPartiels = lazy(() => import("../study/Partiels").then((m) => ({ default: m.Partiels })));
export const Partiels = () => <EcranPartiels />;
const EcranAutoTest = lazy(() => import("../qcm/AutoTest").then((m) => ({ default: m.AutoTest })));
export const AutoTest = () => <EcranAutoTest />;
const PageQcm = lazy(() => import("../qcm/Qcm").then((m) => ({ default: m.Qcm })));
export const Qcm = () => <PageQcm />;

// Full window
const AtelierCartes = lazy(() => import("../decks/Studio").then((m) => ({ default: m.Studio })));
export const Studio = () => <AtelierCartes />;
const EcranRevision = lazy(() => import("../study/Review").then((m) => ({ default: m.Review })));
export const Review = () => <EcranRevision />;
const EcranAutoTestSeance = lazy(() => import("../qcm/AutoTestSeance").then((m) => ({ default: m.AutoTestSeance })));
export const AutoTestSeance = () => <EcranAutoTestSeance />;
const EcranQcmCopie = lazy(() => import("../qcm/QcmCopie").then((m) => ({ default: m.QcmCopie })));
export const QcmCopie = () => <EcranQcmCopie />;

// A workshop window
const EcranFenetreAtelier = lazy(() => import("../library/EcranAtelier").then((m) => ({ default: m.FenetreAtelier })));
export const FenetreAtelier = ({ cible }: { cible: Extract<CibleFenetre, { type: "atelier" }> }) => <EcranFenetreAtelier cible={cible} />;
