// The brand mark: one open line drawn over its faint ghost. Pointing at it
// draws it; on a device without hover it draws itself once half of it shows.
import { useEffect, useId, useRef, useState } from "react";

// A "V" whose right arm curls back into a crescent.
const TRACE =
  "M36 62 C 78 60, 118 118, 160 196 C 184 240, 204 262, 226 262 C 262 262, 300 170, 352 96 " +
  "C 378 60, 414 44, 436 58 C 452 68, 444 96, 418 104 C 396 110, 380 94, 392 78";

interface Props {
  size?: number;
  className?: string;
  mot?: boolean;
}

export function AnimatedLogo({ size, className, mot = true }: Props) {
  const titre = useId();
  const scene = useRef<HTMLDivElement>(null);
  const [dessine, setDessine] = useState(false);
  useEffect(() => {
    const el = scene.current;
    if (!el || dessine) return;
    if (globalThis.matchMedia?.("(hover: hover)").matches) return;
    if (typeof IntersectionObserver === "undefined") {
      setDessine(true);
      return;
    }
    const obs = new IntersectionObserver(
      (vus) => {
        if (vus.some((v) => v.intersectionRatio >= 0.5)) setDessine(true);
      },
      { threshold: 0.5 },
    );
    obs.observe(el);
    return () => obs.disconnect();
  }, [dessine]);
  const classes = ["trs-stage", dessine ? "is-drawn" : "", className ?? ""].filter(Boolean).join(" ");
  return (
    <div ref={scene} className={classes} style={size ? { width: size } : undefined}>
      <svg className="trs-svg" viewBox="0 0 465 300" role="img" aria-labelledby={titre}>
        <title id={titre}>Verolune</title>
        <path className="trs-line trs-line-fantome" d={TRACE} />
        <path className="trs-line trs-line-trace" d={TRACE} pathLength={1} />
      </svg>
      {mot && <div className="trs-word">Verolune</div>}
    </div>
  );
}
