// Escape during a drag: the drag library cancels the drag on it, and that is
// all the key does. Without this, the same press would also close the sheet
// around the drag or take the window back to the previous page.
import { useEffect, useState } from "react";
import { useDndMonitor } from "@dnd-kit/core";
import { marquerTraitee } from "../shell/echap";

/** Put inside a drag context: while one of its drags goes on, Escape is kept from every other handler. */
export function EchapDuGlisser(): null {
  const [enCours, setEnCours] = useState(false);
  useDndMonitor({
    onDragStart: () => setEnCours(true),
    onDragEnd: () => setEnCours(false),
    onDragCancel: () => setEnCours(false),
  });
  useEffect(() => {
    if (!enCours) return;
    const echap = (e: KeyboardEvent) => {
      if (e.key === "Escape") marquerTraitee(e);
    };
    window.addEventListener("keydown", echap, true);
    return () => window.removeEventListener("keydown", echap, true);
  }, [enCours]);
  return null;
}
