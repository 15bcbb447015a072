// Stands in for a page that cannot be used standing up on a touch screen.
// The workshop counts as an overlay: a course can still be read in portrait
// inside it, so the guard waits until it closes.
import { useEffect, useState, type ReactNode } from "react";
import { RotateCcwSquare } from "lucide-react";
import { traduire } from "../lib/i18n";
import { useOverlayOuvert } from "../shell/echap";

function requete(media: string): MediaQueryList | null {
  try {
    return globalThis.matchMedia?.(media) ?? null;
  } catch {
    return null;
  }
}

function useMedia(media: string): boolean {
  const [vrai, setVrai] = useState(() => requete(media)?.matches ?? false);
  useEffect(() => {
    const q = requete(media);
    if (!q) return;
    const suivre = () => setVrai(q.matches);
    suivre();
    q.addEventListener?.("change", suivre);
    return () => q.removeEventListener?.("change", suivre);
  }, [media]);
  return vrai;
}

export function GardePortrait({ pourquoi, children }: { pourquoi: string; children: ReactNode }) {
  const portrait = useMedia("(orientation: portrait)");
  const grossier = useMedia("(pointer: coarse)");
  const overlay = useOverlayOuvert();
  if (!portrait || !grossier || overlay) return <>{children}</>;
  return (
    <div className="garde-portrait" role="status">
      <RotateCcwSquare size={38} aria-hidden />
      <h2>{traduire("Tourne ton iPad")}</h2>
      <p>{pourquoi}</p>
      <p className="garde-portrait-fin">
        {traduire("Le portrait reste ouvert là où il sert vraiment : la lecture d'un cours dans l'atelier.")}
      </p>
    </div>
  );
}
