// Imported first by a jsdom test whose views are checked in French: the
// language is settled when the language layer loads, and jsdom's device
// language is English.
localStorage.setItem("verolune.langue", "fr");
