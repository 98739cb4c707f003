// Which rows show: the search box, the three view filters, the site tabs, and the view commands.
#include "ui/mainwindow.h"

#include "ui/listmodel.h"
#include "ui/mainwindow_list.h"
#include "ui/searchbar.h"
#include "ui/sitetabs.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QStatusBar>
#include <vector>

namespace qg {

// Recomputes for each user whether the row shows, from the search text and the view filter
// together. The first pass only collects differences, the second applies them. Whether a site
// itself is visible is left alone here; FilterListParent decides that.
void TFrmMain::RefreshView() {
    const QString needle = AsciiUpper(EditSearchUsers->text());
    const bool passwordsShown = !PasswordsHidden();
    const TViewFilter filter = fViewFilter;

    // Work out what changes first: only those nodes are touched again, and a keystroke that
    // changes nothing costs no repaint at all.
    std::vector<TNode *> flip;
    std::vector<TNode *> expand;
    for (int s = 0; s < fDoc->SiteCount(); ++s) {
        TNode *site = fDoc->Site(s);
        bool anyShown = false;
        for (int u = 0; u < site->ChildCount(); ++u) {
            TNode *user = site->Child(u);
            const TUsers &d = user->Data;
            // All three conditions must hold: under EnabledUsers a disabled user stays hidden even
            // when the search text matches.
            const bool show = UserMatchesSearch(d, needle, passwordsShown) &&
                              !(filter == TViewFilter::EnabledUsers && d.Disabled) &&
                              !(filter == TViewFilter::DisabledUsers && !d.Disabled);
            if (show != user->Visible())
                flip.push_back(user);
            anyShown = anyShown || show;
        }
        // Only a search opens sites, and only those with a match; a view filter alone leaves
        // collapsed sites as they are.
        if (anyShown && !needle.isEmpty() && !site->Expanded())
            expand.push_back(site);
    }

    if (!flip.empty() || !expand.empty()) {
        // The flag stays up until EndUpdate has returned, so code run by that call still sees it.
        fViewOnlyUpdate = true;
        fDoc->BeginUpdate(); // one reset, so the list lays out and repaints once
        // Toggling is right only because flip holds just the users whose state differs from the
        // wanted one, each of them once.
        for (TNode *user : flip)
            fDoc->SetVisible(user, !user->Visible());
        for (TNode *site : expand)
            fDoc->SetExpanded(site, true);
        fDoc->EndUpdate();
        fViewOnlyUpdate = false;
    }
    EditSearchUsers->ClearButton()->setVisible(!EditSearchUsers->text().isEmpty());
}

// Remembers which sites are collapsed, so that clearing the search can collapse them again. With
// text already in the box the earlier record is kept, because RefreshView may have opened sites
// since and a new record would miss them.
void TFrmMain::IniStateBeforeSearch() {
    if (!EditSearchUsers->text().isEmpty())
        return;
    fSitesBeforeSearch.clear();
    for (int s = 0; s < fDoc->SiteCount(); ++s)
        if (!fDoc->Site(s)->Expanded())
            fSitesBeforeSearch.append(fDoc->Site(s));
}

// Empties the box and collapses the sites that were collapsed when the search began. The parent of
// a selected user stays open, so the selected row does not disappear; a selected site gets no such
// exception. Escape in the search box comes here too.
void TFrmMain::EditSearchUsersRightButtonClick() {
    EditSearchUsers->clear();
    TNode *first = fDoc->GetFirstSelected();
    const TNode *keep = first && !first->IsSite() ? first->Parent() : nullptr;
    // Only sites still in the document: one may have been deleted during the search.
    for (int s = 0; s < fDoc->SiteCount(); ++s) {
        TNode *site = fDoc->Site(s);
        if (site != keep && fSitesBeforeSearch.contains(site))
            fDoc->SetExpanded(site, false);
    }
    Lista->setFocus();
}

bool TFrmMain::searchKeyDown(QKeyEvent *event) {
    // Shift combinations are not passed on; in a text box Shift+Home and Shift+End extend the
    // selection.
    if (event->modifiers() & Qt::ShiftModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The list moves (or edits) while the typing stays in the box.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        // sendEvent delivers at once and takes no ownership, so an event on the stack will do.
        QApplication::sendEvent(Lista, &copy);
        return true;
    }
    default:
        return false;
    }
}

// Return and Enter are reported as handled with nothing done here, because searchKeyDown sends
// them to the list unless Shift is held.
bool TFrmMain::searchKeyPress(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        EditSearchUsersRightButtonClick();
        return true;
    }
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void TFrmMain::CmdFindExecute() {
    const bool on = Cmd.CmdFind->isChecked(); // the action flipped itself
    PanelSearch->setVisible(on);
    if (on) {
        IniStateBeforeSearch();
        EditSearchUsers->setFocus();
    } else {
        EditSearchUsers->clear();
        Lista->setFocus();
    }
}

// Opens the search without a click on the action. The check mark is set here because
// CmdFindExecute and FormClose read it as the state of the panel. Nothing happens while fLocked is
// set.
void TFrmMain::ShowSearch() {
    if (fLocked)
        return;
    Cmd.CmdFind->setChecked(true);
    PanelSearch->setVisible(true);
    IniStateBeforeSearch();
    EditSearchUsers->setFocus();
}

// The sender picks the filter, and an action other than the two compared here means all users.
void TFrmMain::CmdEnabledUsersExecute(QAction *sender) {
    sender->setChecked(true);
    fViewFilter = sender == Cmd.CmdEnabledUsers    ? TViewFilter::EnabledUsers
                  : sender == Cmd.CmdDisabledUsers ? TViewFilter::DisabledUsers
                                                   : TViewFilter::AllUsers;
    RefreshView();
}

void TFrmMain::CmdHidePasswordsExecute() {
    UpdateColumnColors();
    RefreshView(); // the search looks at passwords only while they show
}

void TFrmMain::CmdViewStatusBarExecute() {
    const bool show = Cmd.CmdViewStatusBar->isChecked();
    AppOptions.ShowStatusBar = show;
    BottomBar->setVisible(show);
    // A hidden tab row must not leave sites filtered out of sight.
    if (!show && Taskbar->currentIndex() > 0)
        Taskbar->setCurrentIndex(0);
}

void TFrmMain::CmdSelectAllExecute() {
    fDoc->SelectAllVisible();
}

void TFrmMain::CmdCollpaseAllExecute() {
    fDoc->FullCollapse();
}

void TFrmMain::CmdExpandAllExecute() {
    fDoc->FullExpand();
}

// ---- site tabs -----------------------------------------------------------------------------

void TFrmMain::AddSiteTab(const QString &sName, const QString &sOldName) {
    // An empty old name adds a tab; otherwise the first tab with the old caption is renamed, and
    // without a match nothing happens. Captions must equal the site names, since FilterListParent
    // finds sites by them.
    if (sOldName.isEmpty()) {
        Taskbar->AddCaption(sName);
        return;
    }
    for (int i = 0; i < Taskbar->count(); ++i) {
        if (Taskbar->Caption(i) == sOldName) {
            Taskbar->SetCaption(i, sName);
            return;
        }
    }
}

void TFrmMain::UpdateTabs(bool bReset) {
    // Read before the tabs go, as removing them changes the current index.
    int index = bReset ? 0 : Taskbar->currentIndex();
    Taskbar->Rebuilding = true;
    while (Taskbar->count())
        Taskbar->removeTab(Taskbar->count() - 1);
    Taskbar->AddCaption(QStringLiteral("All Sites"));
    for (int s = 0; s < fDoc->SiteCount(); ++s)
        AddSiteTab(fDoc->Site(s)->Data.Name, QString());
    // The position is kept, not the site: with tab 3 current and only three tabs left, 3 is out of
    // range and All Sites is chosen.
    if (index < 0 || index >= Taskbar->count())
        index = 0;
    if (bReset) {
        Taskbar->Rebuilding = false;
        if (Taskbar->currentIndex() == index)
            TaskbarChange(); // the bar chose this tab itself, so no change event comes
        else
            Taskbar->setCurrentIndex(index);
    } else {
        // Selected while Rebuilding still mutes TaskbarChange, so FilterListParent does not run
        // and clear the selection in the list.
        Taskbar->setCurrentIndex(index);
        Taskbar->Rebuilding = false;
    }
    UpdateOurActions();
}

void TFrmMain::TaskbarChange() {
    if (Taskbar->Rebuilding || Taskbar->currentIndex() < 0)
        return;
    FilterListParent(true);
    UpdateOurActions();
}

void TFrmMain::FilterListParent(bool SelectParent) {
    fDoc->ClearSelection();
    const int tab = Taskbar->currentIndex();
    if (tab <= 0) {
        for (int s = 0; s < fDoc->SiteCount(); ++s)
            fDoc->SetVisible(fDoc->Site(s), true);
        if (SelectParent && fDoc->SiteCount()) {
            fDoc->SetSelected(fDoc->Site(0), true);
            fDoc->SetFocusedNode(fDoc->Site(0));
        }
        return;
    }
    const QString caption = Taskbar->Caption(tab);
    for (int s = 0; s < fDoc->SiteCount(); ++s) {
        TNode *site = fDoc->Site(s);
        // Sites are matched by name, so two sites with the same name both show under either tab.
        if (site->Data.Name != caption) {
            fDoc->SetVisible(site, false);
            for (int u = 0; u < site->ChildCount(); ++u)
                fDoc->SetSelected(site->Child(u), false);
        } else {
            fDoc->SetVisible(site, true);
            if (SelectParent) {
                fDoc->SetSelected(site, true);
                fDoc->SetFocusedNode(site);
            }
            fDoc->SetExpanded(site, true);
        }
    }
}

// Steps through the tabs with wrap-around: of three tabs, forward from 2 gives 0 and backward from
// 0 gives 2.
void TFrmMain::SelectNextTab(bool bBackward) {
    const int count = Taskbar->count();
    if (!count)
        return;
    const int cur = Taskbar->currentIndex();
    int next;
    if (bBackward)
        next = cur <= 0 ? count - 1 : cur - 1;
    else
        next = cur >= count - 1 ? 0 : cur + 1;
    // With a single tab the index cannot change and no change event comes, so the filter is run
    // directly.
    if (next == cur)
        FilterListParent(true);
    else
        Taskbar->setCurrentIndex(next); // the change event filters
}

} // namespace qg
