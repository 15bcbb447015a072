// Pieces of the settings dialog that come with later parts of the
// application (the global study settings, the folder's synchronisation and
// iCloud panels, the folder manager). Until then each is a plain block
// titled with its own name.
import { traduire } from "../lib/i18n";

function Bloc({ nom }: { nom: string }) {
  return (
    <div className="rgl-provisoire">
      <h4>{nom}</h4>
    </div>
  );
}

export { StudySettingsPanel } from "../reglages/StudySettingsPanel";
export const FolderSyncButton = (_: { onDone?: () => void }) => <Bloc nom="FolderSyncButton" />;
export const IcloudPanel = () => <Bloc nom="IcloudPanel" />;
export const FolderPanel = (_: { embedded?: boolean }) => <Bloc nom="FolderPanel" />;
