// One English dictionary module: French text (the key) → English text.
// Every value is a plain string literal so that the translation check can
// read the modules without running them.
export type Entrees = Readonly<Record<string, string>>;
