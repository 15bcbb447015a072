// One English dictionary module: French text (the key) → English text.
// Every value is a plain string literal so that the translation check can
// read the modules without running them. Each module hands its entries out
// through a function: a French page, which never calls it, has its script
// skimmed and not run.
export type Entrees = Readonly<Record<string, string>>;
