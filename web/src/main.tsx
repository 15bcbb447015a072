import "./styles/index.css";
import { demarrer } from "./shell/demarrage";

void demarrer();
