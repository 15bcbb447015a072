import "./styles/index.css";
import { demarrer } from "./cadre/demarrage";

void demarrer();
