// The script engine reads its locale data (calendars, month and day names,
// number symbols, collation) the first time a page formats a date, a number
// or sorts titles: in the window, the first date the home screen writes costs
// the page some 30 ms, right between the store ready and the layout on view.
// That data is kept for the whole process, workers included. A worker that
// makes those formats once, as the page starts, reads it on another core,
// and the page's own first formats then find it read.

/**
 * The worker's whole script: makes one of each format for the locale it is
 * sent, answers, and ends. Self-contained text, since it runs from a blob.
 */
export const SCRIPT_PRECHAUFFAGE = `self.onmessage = (e) => {
  const locale = e.data;
  try {
    new Intl.DateTimeFormat(locale, { weekday: "long", day: "numeric", month: "long", year: "numeric" }).format(0);
    new Intl.DateTimeFormat(locale, { hour: "2-digit", minute: "2-digit" }).format(0);
    new Intl.NumberFormat(locale).format(1234.5);
    new Intl.Collator(locale, { sensitivity: "base", numeric: true }).compare("a", "b");
  } catch (_) {
    // an unknown locale: the page's own formats will say so
  }
  self.postMessage(locale);
  self.close();
};`;

/**
 * Starts that worker for `locale`. Where no worker can start (outside a
 * page, a policy that forbids it), nothing happens: the page's first formats
 * then read the data themselves, as they would have.
 */
export function prechaufferLesFormats(locale: string): void {
  if (typeof Worker === "undefined" || typeof Blob === "undefined" || typeof URL.createObjectURL !== "function") return;
  let adresse: string | undefined;
  try {
    adresse = URL.createObjectURL(new Blob([SCRIPT_PRECHAUFFAGE], { type: "text/javascript" }));
    const travailleur = new Worker(adresse);
    const fin = () => {
      if (adresse !== undefined) URL.revokeObjectURL(adresse);
      adresse = undefined;
      travailleur.terminate();
    };
    travailleur.onmessage = fin;
    travailleur.onerror = fin;
    travailleur.postMessage(locale);
  } catch {
    if (adresse !== undefined) URL.revokeObjectURL(adresse);
  }
}
