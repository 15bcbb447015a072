// What the dialog service is asked: a prompt, a confirmation and a choice,
// and the answers' shapes. The logic takes the asking functions as
// arguments; the shell's dialog service draws them.
export interface DemandeSaisie {
  title: string;
  message?: string;
  defaultValue?: string;
  placeholder?: string;
  type?: string;
  okLabel?: string;
  /** An empty text confirmed answers "" rather than nothing, so a caller tells it from a cancel. */
  videPermis?: boolean;
}

export interface DemandeConfirmation {
  title: string;
  message?: string;
  okLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
}

export interface OptionChoix<V = string> {
  valeur: V;
  libelle: string;
  aide?: string;
}

export interface DemandeChoix<V = string> {
  title: string;
  message?: string;
  options: OptionChoix<V>[];
  cancelLabel?: string;
}

export type DemanderSaisie = (d: DemandeSaisie | string) => Promise<string | undefined>;
export type DemanderConfirmation = (d: DemandeConfirmation | string) => Promise<boolean>;
export type DemanderChoix = <V = string>(d: DemandeChoix<V>) => Promise<V | undefined>;
