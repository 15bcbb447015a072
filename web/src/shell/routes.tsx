// The route table. Each screen's code is loaded the first time its route
// is shown; meanwhile the whole routed area shows the loading screen.
import { createElement, lazy, Suspense, useEffect, type ComponentType } from "react";
import { Navigate, Route, Routes } from "react-router-dom";
import type { ModuleId } from "../settings/usage";
import { AppLayout } from "./AppLayout";
import { EcranChargement } from "./EcranChargement";
import { marquerEcranVu } from "./marques";
import { Accueil, RouteModule } from "./modules";

type Provisoires = typeof import("./provisoires");

// The screens' code once it has come: a screen whose code is there is drawn
// at once, without the wait of a lazy view (a loading screen in the place
// of the whole routed area, then a second drawing).
let ecrans: Provisoires | undefined;
const chargerEcrans = () =>
  import("./provisoires").then((m) => {
    ecrans = m;
    return m;
  });

function ecran(nom: keyof Provisoires): ComponentType {
  const Paresseux = lazy(() => chargerEcrans().then((m) => ({ default: m[nom] as ComponentType })));
  return function Ecran() {
    return createElement(ecrans ? (ecrans[nom] as ComponentType) : Paresseux);
  };
}

/** Fetches the screens' code while the store loads, so the first screen has it at "ready". */
export function prechargerEcrans(): Promise<void> {
  return chargerEcrans().then(
    () => undefined,
    () => {
      // the route's own loading reports it
    },
  );
}

/** The library pages' code, fetched once the first screen is on view: a first visit there need not wait for it. */
export function prechargerBibliotheque(): void {
  for (const charger of [() => import("../library/Arbre"), () => import("../library/Matiere"), () => import("../library/Groupe")]) {
    charger().catch(() => {
      // the route's own loading reports it
    });
  }
}

const Dashboard = ecran("Dashboard");
const Planning = ecran("Planning");
const LibraryYears = ecran("LibraryYears");
const LibrarySemesters = ecran("LibrarySemesters");
const LibrarySubjects = ecran("LibrarySubjects");
const LibrarySubjectGroupes = ecran("LibrarySubjectGroupes");
const LibraryGroupe = ecran("LibraryGroupe");
const Decks = ecran("Decks");
const Partiels = ecran("Partiels");
const AutoTest = ecran("AutoTest");
const Qcm = ecran("Qcm");
const Studio = ecran("Studio");
const Review = ecran("Review");
const AutoTestSeance = ecran("AutoTestSeance");
const QcmSession = lazy(() => import("../qcm/QcmSession").then((m) => ({ default: m.QcmSession as ComponentType })));
const QcmCopie = ecran("QcmCopie");

const garde = (m: ModuleId | readonly ModuleId[], Ecran: ComponentType) => (
  <RouteModule m={m}>
    <Ecran />
  </RouteModule>
);

/** Drawn with whichever screen the routes show, after it: its effect comes after the layout's. */
function EcranVu() {
  useEffect(() => marquerEcranVu(), []);
  return null;
}

export function RoutesApplication() {
  return (
    <Suspense fallback={<EcranChargement />}>
      <Routes>
        <Route path="/flashcards/studio" element={garde("flashcards", Studio)} />
        <Route path="/flashcards/mix" element={garde("flashcards", Review)} />
        <Route path="/flashcards/:deckId/review" element={garde("flashcards", Review)} />
        <Route path="/flashcards/autotest/seance" element={garde("flashcards", AutoTestSeance)} />
        <Route path="/qcm/session" element={garde("qcm", QcmSession)} />
        <Route path="/qcm/copie/:id" element={garde("qcm", QcmCopie)} />
        <Route element={<AppLayout />}>
          <Route path="/" element={<Accueil tableau={<Dashboard />} />} />
          <Route path="/library" element={garde("cours", LibraryYears)} />
          <Route path="/library/annee/:yearId" element={garde("cours", LibrarySemesters)} />
          <Route path="/library/semestre/:semesterId" element={garde("cours", LibrarySubjects)} />
          <Route path="/library/matiere/:subjectId" element={garde("cours", LibrarySubjectGroupes)} />
          <Route path="/library/groupe/:chapterId" element={garde("cours", LibraryGroupe)} />
          <Route path="/library/chapitre/:chapterId" element={garde("cours", LibraryGroupe)} />
          <Route path="/planning" element={garde(["planning", "j"], Planning)} />
          <Route path="/flashcards" element={garde("flashcards", Decks)} />
          <Route path="/flashcards/partiels" element={garde("flashcards", Partiels)} />
          <Route path="/flashcards/autotest" element={garde("flashcards", AutoTest)} />
          <Route path="/qcm" element={garde("qcm", Qcm)} />
        </Route>
        <Route path="*" element={<Navigate to="/" replace />} />
      </Routes>
      <EcranVu />
    </Suspense>
  );
}
