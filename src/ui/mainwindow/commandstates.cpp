/*
 * Derives the enabled states from the selection, file and tab without changing them. The first
 * selected node decides between user and site commands, and the count narrows the choice.
 */
#include "ui/mainwindow/commandstates.h"

#include "file/project.h"
#include "model/document.h"

namespace qg {

CommandStates commandStates(const Document &doc, const Project &project, const CommandContext &context)
{
    CommandStates s;
    const bool firstTab = context.tabIndex == 0;
    if (Node *n = doc.getFirstSelected()) {
        const int count = doc.selectedCount();
        const bool user = !n->isSite();
        const Node *site = Document::getSiteNode(n);
        // Three nodes selected, a user first: deleteUser is true, editUser and cloneUser false.
        s.deleteUser = user;
        s.editUser = user && count == 1;
        s.cloneUser = user && count == 1;
        s.copyUserFields = user;
        // The last site stays; on a site's own tab the others are hidden, so none is deleted there.
        s.deleteSite = !user && count == 1 && doc.siteCount() > 1 && firstTab;
        // A selected user will do, since addOrEditSite edits the site it belongs to.
        s.editSite = count == 1;
        s.uploadHtpasswd = site->data.ftpSettings && count == 1;
        s.checkDeployedFiles = true;
    }
    s.removePassword = !project.password().isEmpty();
    s.save = project.isModified();
    s.moveSite = firstTab;
    s.undo = context.canUndo;
    s.redo = context.canRedo;
    return s;
}

} // namespace qg
