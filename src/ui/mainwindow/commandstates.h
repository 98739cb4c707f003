#pragma once
// Which commands of the window can run, as one function of what they depend on: the document's
// selection, the open file and the site tab shown. The window applies the result to its actions;
// a table test checks the rules without a window.
#include <optional>

namespace qg {

class Document;
class Project;

struct CommandStates {
    // Commands that act on the selection. Unset when nothing is selected (an empty list): they
    // keep the state they had.
    std::optional<bool> deleteUser, editUser, cloneUser, copyUserFields, deleteSite, editSite, uploadHtpasswd;
    bool checkDeployedFiles = false;
    bool removePassword = false; // also Lock: only a protected file has something to lock
    bool save = false;
    bool moveSite = false; // up and down: only on the first tab, where every site shows
    bool undo = false;
    bool redo = false;
};

struct CommandContext {
    int tabIndex = 0; // the site tab shown; 0 shows all sites
    bool canUndo = false;
    bool canRedo = false;
};

CommandStates commandStates(const Document &doc, const Project &project, const CommandContext &context);

} // namespace qg
