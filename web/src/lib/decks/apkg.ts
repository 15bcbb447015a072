// Anki packages, read with the host's commands of this window.
import { ankiVersFsrs } from "./ankiFsrs";
import { createLecteurApkg } from "./anki/lecture";

export const { lireApkg, requeteCollection, decompresserZstd } = createLecteurApkg({ ankiVersFsrs });
