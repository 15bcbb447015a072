// Start-up safety net. A release build has no developer console: when the
// front end breaks while loading, the window would stay blank. This script
// runs before every other one and writes the error into the page, as text,
// for the user to copy and send. It stays silent once the interface has
// drawn anything. It depends on nothing else of the front end, so it carries
// its own copy of the language rule and of the French-speaking regions.
(function (window) {
  "use strict";

  var PAYS_FRANCOPHONES = [
    "FR", "BE", "CH", "LU", "MC", "CA", "GP", "MQ", "GF", "RE", "YT", "PM", "BL", "MF", "NC",
    "PF", "WF", "TF", "HT", "VU", "SC", "KM", "DJ", "MG", "MU", "SN", "CI", "ML", "BF", "NE",
    "GN", "BJ", "TG", "CM", "GA", "CG", "CD", "CF", "TD", "BI", "RW", "GQ", "MA", "DZ", "TN",
  ];

  function langueDeLAppareil(tags) {
    var comptes = 0;
    for (var i = 0; i < tags.length; i++) {
      var tag = tags[i];
      if (typeof tag !== "string" || tag === "") continue;
      comptes++;
      var parties = tag.replace("_", "-").split("-");
      if (parties[0].toLowerCase() === "fr") return "fr";
      for (var j = 1; j < parties.length; j++) {
        if (/^[A-Za-z]{2}$/.test(parties[j])) {
          if (PAYS_FRANCOPHONES.indexOf(parties[j].toUpperCase()) >= 0) return "fr";
          break;
        }
      }
    }
    return comptes > 0 ? "en" : "fr";
  }

  function langue() {
    var choix = null;
    try {
      choix = window.localStorage.getItem("verolune.langue");
    } catch (_) {
      choix = null;
    }
    if (choix === "fr" || choix === "en") return choix;
    var nav = window.navigator || {};
    var tags = nav.languages && nav.languages.length ? nav.languages : [nav.language];
    return langueDeLAppareil(tags || []);
  }

  var TEXTES = {
    fr: {
      titre: "Verolune n'a pas pu démarrer",
      phrase: "Cette ligne dit pourquoi : envoie-la, elle suffit à corriger.",
      defaut: "erreur au chargement",
    },
    en: {
      titre: "Verolune couldn't start",
      phrase: "This line says why: send it to us, it's all we need to fix it.",
      defaut: "error while loading",
    },
  };

  function element(document, nom, style, texte) {
    var el = document.createElement(nom);
    el.setAttribute("style", style);
    // Text, never markup: an error message may hold anything.
    el.textContent = texte;
    return el;
  }

  function afficher(texte) {
    var document = window.document;
    var racine = document.getElementById("root");
    if (!racine || racine.firstElementChild) return;
    var t = TEXTES[langue()];
    var boite = element(
      document,
      "div",
      "font:14px/1.6 system-ui,-apple-system,'Segoe UI',Roboto,sans-serif;color:#18181b;" +
        "max-width:64ch;margin:40px auto;padding:0 24px;",
      "",
    );
    boite.appendChild(element(document, "h1", "font-size:18px;margin:0 0 8px;", t.titre));
    boite.appendChild(element(document, "p", "color:#52525b;margin:0 0 16px;", t.phrase));
    boite.appendChild(
      element(
        document,
        "pre",
        "white-space:pre-wrap;overflow-wrap:anywhere;word-break:break-word;margin:0;" +
          "font:12px/1.5 ui-monospace,SFMono-Regular,Menlo,Consolas,monospace;" +
          "background:#f4f4f5;border-radius:8px;padding:12px;",
        texte,
      ),
    );
    racine.appendChild(boite);
  }

  window.addEventListener("error", function (e) {
    var t = TEXTES[langue()];
    var texte = (e && e.message) || t.defaut;
    if (e && e.filename) {
      texte += "\n" + String(e.filename).split("/").pop() + ":" + e.lineno;
    }
    afficher(texte);
  });

  window.addEventListener("unhandledrejection", function (e) {
    var raison = e ? e.reason : undefined;
    var texte =
      (raison && raison.stack) || (raison && raison.message) || String(raison);
    afficher(String(texte));
  });

})(window);
