// Pieces of the settings dialog that live with their own parts of the
// application: the global study settings, the folder's synchronisation and
// iCloud panels, the folder manager.
export { StudySettingsPanel } from "../reglages/StudySettingsPanel";
export { FolderSyncButton } from "../dossier/FolderSyncButton";
export { IcloudPanel } from "../dossier/IcloudPanel";
export { FolderPanel } from "../dossier/FolderPanel";
