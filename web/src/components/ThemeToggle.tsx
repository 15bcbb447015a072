import { useState } from "react";
import { Moon, Sun } from "lucide-react";
import { traduire } from "../lib/i18n";
import { basculerTheme, themeEffectif, type Theme } from "../lib/theme";

interface Props {
  className?: string;
  showLabel?: boolean;
}

/** The light/dark switch of the full-screen screens' top bars. */
export function ThemeToggle({ className, showLabel = false }: Props) {
  const [theme, setTheme] = useState<Theme>(themeEffectif);
  const sombre = theme === "dark";
  const conseil = sombre ? traduire("Passer en clair") : traduire("Passer en sombre");
  return (
    <button
      type="button"
      className={className ? `theme-toggle ${className}` : "theme-toggle"}
      title={conseil}
      aria-label={showLabel ? undefined : conseil}
      onClick={() => setTheme(basculerTheme())}
    >
      {sombre ? <Sun size={16} aria-hidden /> : <Moon size={16} aria-hidden />}
      {showLabel && <span>{sombre ? traduire("Clair") : traduire("Sombre")}</span>}
    </button>
  );
}
