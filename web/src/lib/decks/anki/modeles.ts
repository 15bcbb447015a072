// The fixed parts of an exported collection: the four note types, the deck
// entries, the options group and the collection settings, as Anki's schema
// 11 stores them in its `col` row.

export const ID_BASIQUE = 1727400000001;
export const ID_RECTO_VERSO = 1727400000002;
export const ID_TROUS = 1727400000003;
export const ID_OCCLUSION = 1727400000004;

const REPONSE = "{{FrontSide}}\n\n<hr id=answer>\n\n";

const LATEX_PRE =
  [
    "\\documentclass[12pt]{article}",
    "\\special{papersize=3in,5in}",
    "\\usepackage[utf8]{inputenc}",
    "\\usepackage{amssymb,amsmath}",
    "\\pagestyle{empty}",
    "\\setlength{\\parindent}{0in}",
    "\\begin{document}",
  ].join("\n") + "\n";

const CARTE = (interligne: boolean) =>
  `.card {\n  font-family: arial;\n  font-size: 20px;\n${interligne ? "  line-height: 1.5;\n" : ""}  text-align: center;\n  color: black;\n  background-color: white;\n}\n`;

const QUESTION_OCCLUSION = `{{#Header}}<div>{{Header}}</div>{{/Header}}
<div style="display: none">{{cloze:Occlusion}}</div>
<div id="err"></div>
<div id="image-occlusion-container">
    {{Image}}
    <canvas id="image-occlusion-canvas"></canvas>
</div>
<script>
try {
    anki.imageOcclusion.setup();
} catch (exc) {
    document.getElementById("err").innerHTML = \`Error loading image occlusion. Is your Anki version up to date?<br><br>\${exc}\`;
}
</script>
`;

const REPONSE_OCCLUSION = `${QUESTION_OCCLUSION}
<div><button id="toggle">Toggle Masks</button></div>
{{#Back Extra}}<div>{{Back Extra}}</div>{{/Back Extra}}
`;

interface Modele {
  id: number;
  nom: string;
  type: 0 | 1;
  gabarits: [string, string, string][];
  champs: string[];
  req: unknown[];
  stockKind: number;
  css: string;
  /** `tag` and `preventDeletion` of each field. */
  champ: (ord: number, nom: string) => { tag: number | null; preventDeletion: boolean };
}

const MODELES: Modele[] = [
  {
    id: ID_BASIQUE,
    nom: "Verolune Basique",
    type: 0,
    gabarits: [["Card 1", "{{Front}}", `${REPONSE}{{Back}}`]],
    champs: ["Front", "Back"],
    req: [[0, "any", [0]]],
    stockKind: 1,
    css: CARTE(true),
    champ: () => ({ tag: null, preventDeletion: false }),
  },
  {
    id: ID_RECTO_VERSO,
    nom: "Verolune Recto-verso",
    type: 0,
    gabarits: [
      ["Card 1", "{{Front}}", `${REPONSE}{{Back}}`],
      ["Card 2", "{{Back}}", `${REPONSE}{{Front}}`],
    ],
    champs: ["Front", "Back"],
    req: [
      [0, "any", [0]],
      [1, "any", [1]],
    ],
    stockKind: 1,
    css: CARTE(true),
    champ: () => ({ tag: null, preventDeletion: false }),
  },
  {
    id: ID_TROUS,
    nom: "Verolune Texte à trous",
    type: 1,
    gabarits: [["Cloze", "{{cloze:Text}}", "{{cloze:Text}}<br>\n{{Back Extra}}"]],
    champs: ["Text", "Back Extra"],
    req: [[0, "any", [0]]],
    stockKind: 5,
    css: `${CARTE(true)}.cloze {\n  font-weight: bold;\n  color: blue;\n}\n.nightMode .cloze {\n  color: lightblue;\n}\n`,
    champ: (ord, nom) => ({ tag: ord, preventDeletion: nom === "Text" }),
  },
  {
    id: ID_OCCLUSION,
    nom: "Verolune Image Occlusion",
    type: 1,
    gabarits: [["Image Occlusion", QUESTION_OCCLUSION, REPONSE_OCCLUSION]],
    champs: ["Occlusion", "Image", "Header", "Back Extra", "Comments"],
    req: [[0, "any", [0, 1, 2]]],
    stockKind: 6,
    css:
      CARTE(false) +
      "#image-occlusion-canvas {\n  --inactive-shape-color: #ffeba2;\n  --active-shape-color: #ff8e8e;\n" +
      "  --inactive-shape-border: 1px #212121;\n  --active-shape-border: 1px #212121;\n" +
      "  --highlight-shape-color: #ff8e8e00;\n  --highlight-shape-border: 1px #ff8e8e;\n}\n",
    champ: (ord, nom) => ({ tag: ord, preventDeletion: nom !== "Comments" }),
  },
];

export function modelesAnki(modSecondes: number): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const m of MODELES) {
    out[String(m.id)] = {
      id: m.id,
      name: m.nom,
      type: m.type,
      mod: modSecondes,
      usn: 0,
      sortf: 0,
      did: null,
      tmpls: m.gabarits.map(([name, qfmt, afmt], ord) => ({
        name,
        ord,
        qfmt,
        afmt,
        bqfmt: "",
        bafmt: "",
        did: null,
        bfont: "",
        bsize: 0,
        id: m.id * 10 + ord,
      })),
      flds: m.champs.map((name, ord) => ({
        name,
        ord,
        sticky: false,
        rtl: false,
        font: "Arial",
        size: 20,
        description: "",
        plainText: false,
        collapsed: false,
        excludeFromSearch: false,
        id: m.id * 100 + ord,
        ...m.champ(ord, name),
      })),
      css: m.css,
      latexPre: LATEX_PRE,
      latexPost: "\\end{document}",
      latexsvg: false,
      req: m.req,
      originalStockKind: m.stockKind,
    };
  }
  return out;
}

function entreeDeDeck(id: number, name: string, mod: number, usn: number) {
  return {
    id,
    mod,
    name,
    usn,
    lrnToday: [0, 0],
    revToday: [0, 0],
    newToday: [0, 1],
    timeToday: [0, 0],
    collapsed: true,
    browserCollapsed: true,
    desc: "",
    dyn: 0,
    conf: 1,
    extendNew: 0,
    extendRev: 0,
    reviewLimit: null,
    newLimit: null,
    reviewLimitToday: null,
    newLimitToday: null,
    desiredRetention: null,
  };
}

export function decksAnki(paquets: { id: number; nom: string }[], modSecondes: number): Record<string, unknown> {
  const out: Record<string, unknown> = { "1": entreeDeDeck(1, "Default", 0, 0) };
  for (const p of paquets) out[String(p.id)] = entreeDeDeck(p.id, p.nom, modSecondes, -1);
  return out;
}

export function confAnki(premierDeck: number, cartes: number): Record<string, unknown> {
  return {
    sortBackwards: false,
    curDeck: premierDeck,
    activeDecks: [premierDeck],
    collapseTime: 1200,
    sortType: "noteFld",
    estTimes: true,
    dueCounts: true,
    newSpread: 0,
    curModel: ID_BASIQUE,
    sched2021: true,
    dayLearnFirst: false,
    nextPos: cartes + 1,
    schedVer: 2,
    timeLim: 0,
    addToCur: true,
  };
}

export function dconfAnki(): Record<string, unknown> {
  return {
    "1": {
      id: 1,
      mod: 0,
      name: "Default",
      usn: 0,
      maxTaken: 60,
      autoplay: true,
      timer: 0,
      replayq: true,
      new: { bury: false, delays: [1, 10], initialFactor: 2500, ints: [1, 4, 0], order: 1, perDay: 20 },
      rev: { bury: false, ease4: 1.3, ivlFct: 1, maxIvl: 36500, perDay: 200, hardFactor: 1.2 },
      lapse: { delays: [10], leechAction: 1, leechFails: 8, minInt: 1, mult: 0 },
      dyn: false,
      newMix: 0,
      newPerDayMinimum: 0,
      interdayLearningMix: 0,
      reviewOrder: 0,
      newSortOrder: 0,
      newGatherPriority: 0,
      buryInterdayLearning: false,
      fsrsWeights: [],
      fsrsParams5: [],
      fsrsParams6: [],
      desiredRetention: 0.9,
      ignoreRevlogsBeforeDate: "",
      easyDaysPercentages: [1, 1, 1, 1, 1, 1, 1],
      stopTimerOnAnswer: false,
      secondsToShowQuestion: 0,
      secondsToShowAnswer: 0,
      questionAction: 0,
      answerAction: 0,
      waitForAudio: true,
      sm2Retention: 0.9,
      weightSearch: "",
    },
  };
}
