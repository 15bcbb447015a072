// Which clicks on a link the app's router takes over, the rest being left to
// the window (a new tab or window, a download, or a click already handled).

export interface ClicSurLien {
  button: number;
  metaKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  defaultPrevented: boolean;
}

/** A plain primary click on a link opening in its own frame: the router follows it. */
export function clicPourLeRouteur(e: ClicSurLien, cible?: string | null): boolean {
  if (e.defaultPrevented || e.button !== 0) return false;
  if (e.metaKey || e.altKey || e.ctrlKey || e.shiftKey) return false;
  return !cible || cible === "_self";
}
