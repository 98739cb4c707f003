/*
 * Gives every action in CommandActions a fixed text identity: the constants follow its members one
 * for one and in the same order, without the action prefix. As inline constexpr arrays they have
 * one definition however many source files include them. A constant may be renamed as long as its
 * text stays; two constants must not share a text, or a stored name would fit two commands.
 */
#pragma once
// The names of the window's commands. The Quick Access bar stores its choice of commands by these
// names in "Controls.settings", so a renamed command would silently drop out of every user's bar:
// they keep their first spelling (CollapseAll's typo included), whatever the code calls them.

namespace qg::CommandName {

inline constexpr char New[] = "CmdNew";
inline constexpr char Open[] = "CmdOpen";
inline constexpr char Save[] = "CmdSave";
inline constexpr char SaveAs[] = "CmdSaveAs";
inline constexpr char SetPassword[] = "CmdSetPassword";
inline constexpr char RemovePassword[] = "CmdRemovePassword";
// The text has CSV in capitals where the constant has Csv, so it cannot be built from the
// constant's name; ExportHtml and ImportCsv differ the same way.
inline constexpr char ExportCsv[] = "CmdExportCSV";
inline constexpr char ExportHtml[] = "CmdExportHTML";
inline constexpr char ImportCsv[] = "CmdImportCSV";
inline constexpr char ImportHtPassFile[] = "CmdImportHtPassFile";
inline constexpr char ImportText[] = "CmdImportText";
inline constexpr char Print[] = "CmdPrint";
inline constexpr char Undo[] = "CmdUndo";
inline constexpr char Redo[] = "CmdRedo";
// EditCommands::addOrEditUser serves add, edit and clone: it compares the sender with the edit and
// clone actions and takes anything else as add.
inline constexpr char AddUser[] = "CmdAddUser";
inline constexpr char EditUser[] = "CmdEditUser";
inline constexpr char CloneUser[] = "CmdCloneUser";
inline constexpr char DeleteUser[] = "CmdDeleteUser";
inline constexpr char SelectAll[] = "CmdSelectAll";
// The fallback in EditCommands::copyUserField, which tests only for the password, name and email
// actions.
inline constexpr char CopyUserName[] = "CmdCopyUserName";
inline constexpr char CopyPassword[] = "CmdCopyPassword";
inline constexpr char CopyName[] = "CmdCopyName";
inline constexpr char CopyEmail[] = "CmdCopyEmail";
inline constexpr char Find[] = "CmdFind";
inline constexpr char ViewAllUsers[] = "CmdViewAllUsers";
inline constexpr char EnabledUsers[] = "CmdEnabledUsers";
inline constexpr char DisabledUsers[] = "CmdDisabledUsers";
inline constexpr char HidePasswords[] = "CmdHidePasswords";
inline constexpr char ViewStatusBar[] = "CmdViewStatusBar";
inline constexpr char Preferences[] = "CmdPreferences";
inline constexpr char CreatePassFile[] = "CmdCreatePassFile";
inline constexpr char UploadPassFile[] = "CmdUploadPassFile";
inline constexpr char CheckDeployedFiles[] = "CmdCheckDeployedFiles";
inline constexpr char AddSite[] = "CmdAddSite";
inline constexpr char EditSite[] = "CmdEditSite";
// EditCommands::deleteSelectionByKey triggers this action when the first selected node is a site,
// otherwise DeleteUser's.
inline constexpr char DeleteSite[] = "CmdDeleteSite";
inline constexpr char MoveSiteUp[] = "CmdMoveSiteUp";
inline constexpr char MoveSiteDown[] = "CmdMoveSiteDown";
inline constexpr char CollapseAll[] = "CmdCollpaseAll";
inline constexpr char ExpandAll[] = "CmdExpandAll";
inline constexpr char Help[] = "CmdHelp";
inline constexpr char Help2[] = "CmdHelp2";
inline constexpr char QuillgateOnTheWeb[] = "CmdQuillgateOnTheWeb";
inline constexpr char CheckNewVersion[] = "CmdCheckNewVersion";
inline constexpr char About[] = "CmdAbout";
inline constexpr char Close[] = "CmdClose";
inline constexpr char Copy[] = "CmdCopy";
inline constexpr char Lock[] = "CmdLock";

} // namespace qg::CommandName
