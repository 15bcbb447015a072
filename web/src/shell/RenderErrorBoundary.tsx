// The screens' error boundary: a view that fails while drawing (or whose
// code cannot be loaded) is replaced by a card that offers a reload.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { messageOf } from "../lib/bridge";
import { traduire } from "../lib/i18n";
import { marquerEcranVu } from "./marques";

interface Etat {
  erreur: unknown;
  echec: boolean;
}

export class RenderErrorBoundary extends Component<{ children: ReactNode }, Etat> {
  override state: Etat = { erreur: null, echec: false };

  static getDerivedStateFromError(erreur: unknown): Etat {
    return { erreur, echec: true };
  }

  override componentDidCatch(erreur: unknown, _info: ErrorInfo): void {
    console.error("Erreur de rendu :", erreur);
    // The error card is the screen now: the work that waits for the first
    // screen (the background jobs) must not wait for one that will not come.
    marquerEcranVu();
  }

  override render(): ReactNode {
    if (!this.state.echec) return this.props.children;
    return (
      <div className="center">
        <div className="card cadre-erreur">
          <h2>{traduire("Oups, une erreur est survenue")}</h2>
          <p className="muted">{messageOf(this.state.erreur)}</p>
          <button
            type="button"
            className="btn-add"
            onClick={() => {
              this.setState({ erreur: null, echec: false });
              globalThis.location.reload();
            }}
          >
            {traduire("Recharger")}
          </button>
        </div>
      </div>
    );
  }
}
