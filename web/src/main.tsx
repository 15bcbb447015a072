import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { appliquerLangue } from "./lib/i18n";
import { suivreThemeSysteme } from "./lib/theme";

// Theme first, then language, before the first view is drawn.
suivreThemeSysteme();
appliquerLangue();

function App() {
  return <main>Verolune</main>;
}

createRoot(document.getElementById("root")!).render(<App />);
