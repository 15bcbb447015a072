import { createRoot } from "react-dom/client";

function App() {
  return <main>Verolune</main>;
}

createRoot(document.getElementById("root")!).render(<App />);
