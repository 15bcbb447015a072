// Pieces of the settings dialog that live with their own parts of the
// application: the global study settings, the folder's synchronisation and
// iCloud panels, the folder manager.
export { StudySettingsPanel } from "../settings/StudySettingsPanel";
export { FolderSyncButton } from "../folder/FolderSyncButton";
export { IcloudPanel } from "../folder/IcloudPanel";
export { FolderPanel } from "../folder/FolderPanel";
