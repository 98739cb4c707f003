<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>SshLogin</name>
    <message>
        <source>The SSH key file was not kept</source>
        <translation>Die SSH-Schlüsseldatei wurde nicht gespeichert</translation>
    </message>
</context>
<context>
    <name>qg</name>
    <message>
        <source>The server&apos;s certificate has changed</source>
        <translation>Das Zertifikat des Servers hat sich geändert</translation>
    </message>
    <message>
        <source>The server&apos;s certificate is not known</source>
        <translation>Das Zertifikat des Servers ist unbekannt</translation>
    </message>
    <message>
        <source>%1 shows a certificate other than the one you trusted before. This happens when the certificate was renewed, but also when someone is in between.</source>
        <translation>%1 zeigt ein anderes Zertifikat als das, dem Sie zuvor vertraut haben. Das geschieht, wenn das Zertifikat erneuert wurde, aber auch, wenn sich jemand dazwischengeschaltet hat.</translation>
    </message>
    <message>
        <source>No certificate authority known to this computer vouches for the certificate of %1. It may be a private or self-signed certificate.</source>
        <translation>Keine diesem Computer bekannte Zertifizierungsstelle bürgt für das Zertifikat von %1. Es kann ein privates oder selbst signiertes Zertifikat sein.</translation>
    </message>
    <message>
        <source>Trust it only if the server&apos;s administrator confirms this SHA-256 fingerprint:</source>
        <translation>Vertrauen Sie ihm nur, wenn der Administrator des Servers diesen SHA-256-Fingerabdruck bestätigt:</translation>
    </message>
    <message>
        <source>Server certificate</source>
        <translation>Serverzertifikat</translation>
    </message>
    <message>
        <source>&amp;Trust and Connect</source>
        <translation>&amp;Vertrauen und verbinden</translation>
    </message>
    <message>
        <source>The trust could not be kept</source>
        <translation>Das Vertrauen konnte nicht gespeichert werden</translation>
    </message>
</context>
<context>
    <name>qg::ColumnLayout</name>
    <message>
        <source>&amp;Username</source>
        <translation>&amp;Benutzername</translation>
    </message>
    <message>
        <source>&amp;Password</source>
        <translation>&amp;Passwort</translation>
    </message>
    <message>
        <source>&amp;Disabled</source>
        <translation>&amp;Deaktiviert</translation>
    </message>
    <message>
        <source>&amp;Expires</source>
        <translation>&amp;Läuft ab</translation>
    </message>
    <message>
        <source>&amp;Created</source>
        <translation>&amp;Erstellt</translation>
    </message>
    <message>
        <source>&amp;Name</source>
        <translation>&amp;Name</translation>
    </message>
    <message>
        <source>E&amp;mail/Site</source>
        <translation>E-&amp;Mail/Website</translation>
    </message>
    <message>
        <source>No&amp;tes</source>
        <translation>No&amp;tizen</translation>
    </message>
    <message>
        <source>&amp;Reset</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <source>Are you sure you want to reset the header columns?</source>
        <translation>Möchten Sie die Spalten wirklich zurücksetzen?</translation>
    </message>
    <message>
        <source>This action cannot be undone</source>
        <translation>Dieser Schritt kann nicht rückgängig gemacht werden</translation>
    </message>
</context>
<context>
    <name>qg::CommandActions</name>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Open an existing file on disk</source>
        <translation>Eine vorhandene Datei öffnen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Save current file</source>
        <translation>Aktuelle Datei speichern</translation>
    </message>
    <message>
        <source>Save &amp;As</source>
        <translation>Speichern &amp;unter</translation>
    </message>
    <message>
        <source>Save current file under a new name</source>
        <translation>Aktuelle Datei unter einem neuen Namen speichern</translation>
    </message>
    <message>
        <source>Set password...</source>
        <translation>Passwort festlegen...</translation>
    </message>
    <message>
        <source>Password protect this file</source>
        <translation>Diese Datei mit einem Passwort schützen</translation>
    </message>
    <message>
        <source>&amp;Remove Password</source>
        <translation>Passwort &amp;entfernen</translation>
    </message>
    <message>
        <source>To CS&amp;V</source>
        <translation>Als CS&amp;V</translation>
    </message>
    <message>
        <source>Export to a file with the CSV (Comma Separated Values) format</source>
        <translation>In eine Datei im CSV-Format (kommagetrennte Werte) exportieren</translation>
    </message>
    <message>
        <source>To &amp;HTML</source>
        <translation>Als &amp;HTML</translation>
    </message>
    <message>
        <source>Export to a file with the HTML format</source>
        <translation>In eine Datei im HTML-Format exportieren</translation>
    </message>
    <message>
        <source>Import From CSV File</source>
        <translation>Aus CSV-Datei importieren</translation>
    </message>
    <message>
        <source>Import users from an existing .HTPasswd file. Only the username can be imported</source>
        <translation>Benutzer aus einer vorhandenen .HTPasswd-Datei importieren. Nur die Benutzernamen lassen sich importieren</translation>
    </message>
    <message>
        <source>From &amp;Text File</source>
        <translation>Aus &amp;Textdatei</translation>
    </message>
    <message>
        <source>Import users from text file. Each line is the user name.</source>
        <translation>Benutzer aus einer Textdatei importieren. Jede Zeile ist ein Benutzername.</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Drucken...</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>Undo the last change (Ctrl+Z)</source>
        <translation>Die letzte Änderung rückgängig machen (Strg+Z)</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>Redo the change undone last (Ctrl+Y)</source>
        <translation>Die zuletzt rückgängig gemachte Änderung wiederholen (Strg+Y)</translation>
    </message>
    <message>
        <source>&amp;Add User</source>
        <translation>Benutzer &amp;hinzufügen</translation>
    </message>
    <message>
        <source>Add a new user to the current selected site</source>
        <translation>Einen neuen Benutzer zur ausgewählten Website hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Edit User</source>
        <translation>Benutzer &amp;bearbeiten</translation>
    </message>
    <message>
        <source>Edit current selected user</source>
        <translation>Den ausgewählten Benutzer bearbeiten</translation>
    </message>
    <message>
        <source>Clone User</source>
        <translation>Benutzer duplizieren</translation>
    </message>
    <message>
        <source>Clone current user</source>
        <translation>Den aktuellen Benutzer duplizieren</translation>
    </message>
    <message>
        <source>&amp;Delete Users</source>
        <translation>Benutzer &amp;löschen</translation>
    </message>
    <message>
        <source>Delete current selected user(s)</source>
        <translation>Die ausgewählten Benutzer löschen</translation>
    </message>
    <message>
        <source>&amp;Select All</source>
        <translation>&amp;Alle auswählen</translation>
    </message>
    <message>
        <source>Select all users</source>
        <translation>Alle Benutzer auswählen</translation>
    </message>
    <message>
        <source>Copy &amp;Username</source>
        <translation>Ben&amp;utzername kopieren</translation>
    </message>
    <message>
        <source>Copy the Username from selected user(s)</source>
        <translation>Den Benutzernamen der ausgewählten Benutzer kopieren</translation>
    </message>
    <message>
        <source>Copy &amp;Password</source>
        <translation>&amp;Passwort kopieren</translation>
    </message>
    <message>
        <source>Copy the Password from selected user(s)</source>
        <translation>Das Passwort der ausgewählten Benutzer kopieren</translation>
    </message>
    <message>
        <source>Copy &amp;Name</source>
        <translation>&amp;Namen kopieren</translation>
    </message>
    <message>
        <source>Copy the Name from selected user(s)</source>
        <translation>Den Namen der ausgewählten Benutzer kopieren</translation>
    </message>
    <message>
        <source>Copy the Email from selected user(s)</source>
        <translation>Die E-Mail der ausgewählten Benutzer kopieren</translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>Search Users (CTRL+F)</source>
        <translation>Benutzer suchen (Strg+F)</translation>
    </message>
    <message>
        <source>&amp;All Users</source>
        <translation>Alle Be&amp;nutzer</translation>
    </message>
    <message>
        <source>View all users (in the current site)</source>
        <translation>Alle Benutzer anzeigen (in der aktuellen Website)</translation>
    </message>
    <message>
        <source>Enabled Users</source>
        <translation>Aktive Benutzer</translation>
    </message>
    <message>
        <source>View only enabled users (in the current site)</source>
        <translation>Nur aktive Benutzer anzeigen (in der aktuellen Website)</translation>
    </message>
    <message>
        <source>&amp;Disabled Users</source>
        <translation>&amp;Deaktivierte Benutzer</translation>
    </message>
    <message>
        <source>View only disabled users (in the current site)</source>
        <translation>Nur deaktivierte Benutzer anzeigen (in der aktuellen Website)</translation>
    </message>
    <message>
        <source>Hide Passwords</source>
        <translation>Passwörter verbergen</translation>
    </message>
    <message>
        <source>Hide passwords from the user list</source>
        <translation>Passwörter in der Benutzerliste verbergen</translation>
    </message>
    <message>
        <source>&amp;Status Bar</source>
        <translation>Status&amp;leiste</translation>
    </message>
    <message>
        <source>Show or hide the Status Bar</source>
        <translation>Die Statusleiste ein- oder ausblenden</translation>
    </message>
    <message>
        <source>&amp;Preferences</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>Open the Preferences dialog</source>
        <translation>Den Dialog Einstellungen öffnen</translation>
    </message>
    <message>
        <source>Create htpasswd</source>
        <translation>htpasswd erstellen</translation>
    </message>
    <message>
        <source>Create the HTPasswd File of the current site</source>
        <translation>Die HTPasswd-Datei der aktuellen Website erstellen</translation>
    </message>
    <message>
        <source>Upload htpasswd</source>
        <translation>htpasswd hochladen</translation>
    </message>
    <message>
        <source>Upload the HTPasswd File to the current site. If defined it will also be saved in the local folder</source>
        <translation>Die HTPasswd-Datei zur aktuellen Website hochladen. Falls angegeben, wird sie auch im lokalen Ordner gespeichert</translation>
    </message>
    <message>
        <source>Check Deployed Files</source>
        <translation>Bereitgestellte Dateien prüfen</translation>
    </message>
    <message>
        <source>Compare the deployed .htpasswd files of the selected sites with their active users</source>
        <translation>Die bereitgestellten .htpasswd-Dateien der ausgewählten Websites mit ihren aktiven Benutzern vergleichen</translation>
    </message>
    <message>
        <source>Add &amp;Site...</source>
        <translation>Web&amp;site hinzufügen...</translation>
    </message>
    <message>
        <source>Add a new site</source>
        <translation>Eine neue Website hinzufügen</translation>
    </message>
    <message>
        <source>Edit Sit&amp;e...</source>
        <translation>Website bearbei&amp;ten...</translation>
    </message>
    <message>
        <source>Edit current selected site</source>
        <translation>Die ausgewählte Website bearbeiten</translation>
    </message>
    <message>
        <source>Delete Si&amp;te...</source>
        <translation>Website lösc&amp;hen...</translation>
    </message>
    <message>
        <source>Delete Current Site. Note: Deleting the current site will delete all users in it</source>
        <translation>Aktuelle Website löschen. Hinweis: Dabei werden alle ihre Benutzer gelöscht</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Move Site Up</source>
        <translation>Website nach oben verschieben</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Move Site Down</source>
        <translation>Website nach unten verschieben</translation>
    </message>
    <message>
        <source>Collapse All</source>
        <translation>Alle zuklappen</translation>
    </message>
    <message>
        <source>Collapse all sites</source>
        <translation>Alle Websites zuklappen</translation>
    </message>
    <message>
        <source>Expand All</source>
        <translation>Alle aufklappen</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Show the Help file</source>
        <translation>Die Hilfe anzeigen</translation>
    </message>
    <message>
        <source>Quillgate On The Web</source>
        <translation>Quillgate im Web</translation>
    </message>
    <message>
        <source>More information on Quillgate On The Web</source>
        <translation>Mehr über Quillgate im Web</translation>
    </message>
    <message>
        <source>Check for a new version of &amp;Quillgate</source>
        <translation>Nach einer neuen Version von &amp;Quillgate suchen</translation>
    </message>
    <message>
        <source>Check for a new version of Quillgate</source>
        <translation>Nach einer neuen Version von Quillgate suchen</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>Über...</translation>
    </message>
    <message>
        <source>Show information about Quillgate</source>
        <translation>Informationen über Quillgate anzeigen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Close Quillgate</source>
        <translation>Quillgate schließen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Create a new empty file</source>
        <translation>Eine neue, leere Datei anlegen</translation>
    </message>
    <message>
        <source>Remove the current password</source>
        <translation>Das aktuelle Passwort entfernen</translation>
    </message>
    <message>
        <source>Import users from CSV file. Same format as exported</source>
        <translation>Benutzer aus einer CSV-Datei importieren. Gleiches Format wie beim Export</translation>
    </message>
    <message>
        <source>Print the current set of sites</source>
        <translation>Die aktuellen Websites drucken</translation>
    </message>
    <message>
        <source>Expand all sites</source>
        <translation>Alle Websites aufklappen</translation>
    </message>
    <message>
        <source>From .ht&amp;passwd File</source>
        <translation>Aus .ht&amp;passwd-Datei</translation>
    </message>
    <message>
        <source>Copy E&amp;mail/URL</source>
        <translation>&amp;E-Mail/URL kopieren</translation>
    </message>
</context>
<context>
    <name>qg::CommandBar</name>
    <message>
        <source>Recent Files</source>
        <translation>Zuletzt geöffnete Dateien</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Application menu</source>
        <translation>Anwendungsmenü</translation>
    </message>
    <message>
        <source>Customize Quick Access Toolbar</source>
        <translation>Symbolleiste für den Schnellzugriff anpassen</translation>
    </message>
</context>
<context>
    <name>qg::ConnectionLogDialog</name>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>qg::DeploymentReportDialog</name>
    <message>
        <source>Check Deployed Files</source>
        <translation>Bereitgestellte Dateien prüfen</translation>
    </message>
    <message>
        <source>Bring in Sync</source>
        <translation>Abgleichen</translation>
    </message>
    <message>
        <source>The deployed files differ from the sites&apos; active users.</source>
        <translation>Die bereitgestellten Dateien weichen von den aktiven Benutzern der Websites ab.</translation>
    </message>
    <message>
        <source>The deployed files are in sync with the sites&apos; active users.</source>
        <translation>Die bereitgestellten Dateien stimmen mit den aktiven Benutzern der Websites überein.</translation>
    </message>
    <message>
        <source>What Bring in Sync did:</source>
        <translation>Was der Abgleich getan hat:</translation>
    </message>
    <message>
        <source>Some deployed files differ from the sites&apos; active users, and some could not be checked.</source>
        <translation>Einige bereitgestellte Dateien weichen von den aktiven Benutzern der Websites ab, und einige konnten nicht geprüft werden.</translation>
    </message>
    <message>
        <source>Some deployed files could not be checked.</source>
        <translation>Einige bereitgestellte Dateien konnten nicht geprüft werden.</translation>
    </message>
</context>
<context>
    <name>qg::DeploymentRun</name>
    <message>
        <source>cannot read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>%1 wird gelesen</translation>
    </message>
    <message>
        <source>the site has neither a local folder nor FTP settings</source>
        <translation>die Website hat weder einen lokalen Ordner noch FTP-Einstellungen</translation>
    </message>
    <message>
        <source>not checked: no FTP password given</source>
        <translation>nicht geprüft: kein FTP-Passwort angegeben</translation>
    </message>
    <message>
        <source>cannot upload %1: %2</source>
        <translation>%1 kann nicht hochgeladen werden: %2</translation>
    </message>
    <message>
        <source>Writing %1</source>
        <translation>%1 wird geschrieben</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Site &quot;%1&quot;</source>
        <translation>Website „%1“</translation>
    </message>
    <message>
        <source>Site &quot;%1&quot;, %2</source>
        <translation>Website „%1“, %2</translation>
    </message>
    <message>
        <source>: error</source>
        <translation>: Fehler</translation>
    </message>
    <message>
        <source>: in sync</source>
        <translation>: abgeglichen</translation>
    </message>
    <message>
        <source>: differs</source>
        <translation>: weicht ab</translation>
    </message>
    <message>
        <source>    the file does not exist</source>
        <translation>    die Datei existiert nicht</translation>
    </message>
    <message>
        <source>    missing users: </source>
        <translation>    fehlende Benutzer: </translation>
    </message>
    <message>
        <source>    extra line %1: %2</source>
        <translation>    überzählige Zeile %1: %2</translation>
    </message>
    <message>
        <source>    extra line %1: %2 (%3)</source>
        <translation>    überzählige Zeile %1: %2 (%3)</translation>
    </message>
    <message>
        <source>    password does not match: </source>
        <translation>    Passwort stimmt nicht: </translation>
    </message>
    <message>
        <source>    %1 more extra lines of users who are not active</source>
        <translation>    %1 weitere überzählige Zeilen von nicht aktiven Benutzern</translation>
    </message>
    <message>
        <source>    %1 more lines: not a user line</source>
        <translation>    %1 weitere Zeilen: keine Benutzerzeile</translation>
    </message>
    <message>
        <source>    cannot be checked: %1 (line %2: %3)</source>
        <translation>    nicht prüfbar: %1 (Zeile %2: %3)</translation>
    </message>
    <message>
        <source>    duplicate names: </source>
        <translation>    doppelte Namen: </translation>
    </message>
    <message>
        <source>: already in sync</source>
        <translation>: bereits abgeglichen</translation>
    </message>
    <message>
        <source>added </source>
        <translation>hinzugefügt: </translation>
    </message>
    <message>
        <source>removed </source>
        <translation>entfernt: </translation>
    </message>
    <message>
        <source>re-hashed </source>
        <translation>neu gehasht: </translation>
    </message>
</context>
<context>
    <name>qg::DesktopShell</name>
    <message>
        <source>It is not a valid address.</source>
        <translation>Das ist keine gültige Adresse.</translation>
    </message>
    <message>
        <source>No program to open it was found.</source>
        <translation>Es wurde kein Programm gefunden, das sie öffnet.</translation>
    </message>
    <message>
        <source>xdg-open could not be started.</source>
        <translation>xdg-open konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>xdg-open ended with code %1.</source>
        <translation>xdg-open endete mit Code %1.</translation>
    </message>
</context>
<context>
    <name>qg::EditCommands</name>
    <message>
        <source>Please select an item</source>
        <translation>Bitte wählen Sie einen Eintrag aus</translation>
    </message>
    <message>
        <source>The new user will be created under the selected site</source>
        <translation>Der neue Benutzer wird unter der ausgewählten Website angelegt</translation>
    </message>
    <message>
        <source> (Copy)</source>
        <translation> (Kopie)</translation>
    </message>
    <message>
        <source>Edit User</source>
        <translation>Benutzer bearbeiten</translation>
    </message>
    <message>
        <source>Clone User</source>
        <translation>Benutzer duplizieren</translation>
    </message>
    <message>
        <source>Add User</source>
        <translation>Benutzer hinzufügen</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the user &quot;%1&quot;?</source>
        <translation>Möchten Sie den Benutzer „%1“ wirklich löschen?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the selected users?</source>
        <translation>Möchten Sie die ausgewählten Benutzer wirklich löschen?</translation>
    </message>
    <message>
        <source>Selected sites will not be deleted</source>
        <translation>Ausgewählte Websites werden nicht gelöscht</translation>
    </message>
    <message>
        <source>Delete User</source>
        <translation>Benutzer löschen</translation>
    </message>
    <message>
        <source>Delete %1 Users</source>
        <translation>%1 Benutzer löschen</translation>
    </message>
    <message>
        <source>A password kept from .htpasswd cannot be copied</source>
        <translation>Ein aus der .htpasswd übernommenes Passwort kann nicht kopiert werden</translation>
    </message>
    <message>
        <source>Users imported with their .htpasswd lines keep the password only as its hash, so it is not known here. Set a new password for such a user to copy it.</source>
        <translation>Benutzer, die mit ihren .htpasswd-Zeilen importiert wurden, behalten das Passwort nur als Hash; es ist hier daher nicht bekannt. Legen Sie für einen solchen Benutzer ein neues Passwort fest, um es kopieren zu können.</translation>
    </message>
    <message>
        <source>Copy Password</source>
        <translation>Passwort kopieren</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Edit Site</source>
        <translation>Website bearbeiten</translation>
    </message>
    <message>
        <source>Add Site</source>
        <translation>Website hinzufügen</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the &quot;%1&quot; site?</source>
        <translation>Möchten Sie die Website „%1“ wirklich löschen?</translation>
    </message>
    <message>
        <source>All users will be deleted</source>
        <translation>Alle Benutzer werden gelöscht</translation>
    </message>
    <message>
        <source>Delete Site</source>
        <translation>Website löschen</translation>
    </message>
    <message>
        <source>Move Site Up</source>
        <translation>Website nach oben verschieben</translation>
    </message>
    <message>
        <source>Move Site Down</source>
        <translation>Website nach unten verschieben</translation>
    </message>
    <message>
        <source>Move User</source>
        <translation>Benutzer verschieben</translation>
    </message>
    <message>
        <source>Move %1 Users</source>
        <translation>%1 Benutzer verschieben</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Undo %1</source>
        <translation>&amp;Rückgängig: %1</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>&amp;Redo %1</source>
        <translation>&amp;Wiederholen: %1</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Undo %1</source>
        <translation>Rückgängig: %1</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Redo %1</source>
        <translation>Wiederholen: %1</translation>
    </message>
</context>
<context>
    <name>qg::FieldNotice</name>
    <message>
        <source>This field holds at most %1 characters.</source>
        <translation>Dieses Feld fasst höchstens %1 Zeichen.</translation>
    </message>
</context>
<context>
    <name>qg::FileCommands</name>
    <message>
        <source>site %1 (FTP password)</source>
        <translation>Website %1 (FTP-Passwort)</translation>
    </message>
    <message>
        <source>user %1 of site %2</source>
        <translation>Benutzer %1 der Website %2</translation>
    </message>
    <message>
        <source>Some passwords could not be read</source>
        <translation>Einige Passwörter konnten nicht gelesen werden</translation>
    </message>
    <message>
        <source>These passwords are damaged in the file. Set them again before the .htpasswd of their sites is written or uploaded:</source>
        <translation>Diese Passwörter sind in der Datei beschädigt. Setzen Sie sie neu, bevor die .htpasswd ihrer Websites geschrieben oder hochgeladen wird:</translation>
    </message>
    <message>
        <source>Invalid File</source>
        <translation>Ungültige Datei</translation>
    </message>
    <message>
        <source>%1 Is not a valid Quillgate file</source>
        <translation>%1 ist keine gültige Quillgate-Datei</translation>
    </message>
    <message>
        <source>The file cannot be saved</source>
        <translation>Die Datei kann nicht gespeichert werden</translation>
    </message>
    <message>
        <source>These passwords cannot be stored in a project file (characters above U+00FF, or too long). Change them and save again:</source>
        <translation>Diese Passwörter können nicht in einer Projektdatei gespeichert werden (Zeichen über U+00FF oder zu lang). Ändern Sie sie und speichern Sie erneut:</translation>
    </message>
    <message>
        <source>Some values will change when saved</source>
        <translation>Einige Werte ändern sich beim Speichern</translation>
    </message>
    <message>
        <source>The project file cannot hold these values as they are:</source>
        <translation>Die Projektdatei kann diese Werte nicht unverändert speichern:</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Unbenannt</translation>
    </message>
    <message>
        <source>Do you want to save changes to %1?</source>
        <translation>Möchten Sie die Änderungen an %1 speichern?</translation>
    </message>
    <message>
        <source>&amp;Don&apos;t Save</source>
        <translation>&amp;Nicht speichern</translation>
    </message>
    <message>
        <source>The file %1 is locked for editing</source>
        <translation>Die Datei %1 ist zur Bearbeitung gesperrt</translation>
    </message>
    <message>
        <source>The file %1 (%2) is locked for editing and cannot be opened</source>
        <translation>Die Datei %1 (%2) ist zur Bearbeitung gesperrt und kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>The file %1 cannot be found</source>
        <translation>Die Datei %1 wurde nicht gefunden</translation>
    </message>
    <message>
        <source>The file %1 (%2) was either renamed, deleted or moved to another location</source>
        <translation>Die Datei %1 (%2) wurde umbenannt, gelöscht oder an einen anderen Ort verschoben</translation>
    </message>
    <message>
        <source>Invalid password</source>
        <translation>Ungültiges Passwort</translation>
    </message>
    <message>
        <source>Please try entering the password again. Passwords are case sensitive.</source>
        <translation>Bitte geben Sie das Passwort erneut ein. Bei Passwörtern wird zwischen Groß- und Kleinschreibung unterschieden.</translation>
    </message>
    <message>
        <source>Enter password for %1</source>
        <translation>Passwort für %1 eingeben</translation>
    </message>
    <message>
        <source>The file could not be read</source>
        <translation>Die Datei konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>%1 was changed by another program</source>
        <translation>%1 wurde von einem anderen Programm geändert</translation>
    </message>
    <message>
        <source>The file on disk changed since it was opened or last saved here.</source>
        <translation>Die Datei auf dem Datenträger hat sich geändert, seit sie hier geöffnet oder zuletzt gespeichert wurde.</translation>
    </message>
    <message>
        <source>&amp;Reload (lose the changes made here)</source>
        <translation>&amp;Neu laden (die hier gemachten Änderungen gehen verloren)</translation>
    </message>
    <message>
        <source>&amp;Overwrite</source>
        <translation>Ü&amp;berschreiben</translation>
    </message>
    <message>
        <source>Failed to save %1</source>
        <translation>%1 konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>&amp;Save File As</source>
        <translation>Datei speichern &amp;unter</translation>
    </message>
    <message>
        <source>This file is either in use by another application or you don&apos;t have permissions to save the file in the selected location</source>
        <translation>Die Datei wird von einer anderen Anwendung verwendet, oder Sie haben keine Berechtigung, sie am gewählten Ort zu speichern</translation>
    </message>
</context>
<context>
    <name>qg::FileDialog</name>
    <message>
        <source>%1 Files (*.%2)</source>
        <translation>%1-Dateien (*.%2)</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>qg::HelpCommands</name>
    <message>
        <source>The help cannot be found</source>
        <translation>Die Hilfe wurde nicht gefunden</translation>
    </message>
    <message>
        <source>The help files were not installed with Quillgate.</source>
        <translation>Die Hilfedateien wurden nicht mit Quillgate installiert.</translation>
    </message>
    <message>
        <source>About Quillgate</source>
        <translation>Über Quillgate</translation>
    </message>
    <message>
        <source>&lt;b&gt;Quillgate&lt;/b&gt; %1&lt;br&gt;Users and passwords for Apache basic authentication, per web site.&lt;br&gt;&lt;br&gt;&lt;a href=&quot;%2&quot;&gt;%3&lt;/a&gt;</source>
        <translation>&lt;b&gt;Quillgate&lt;/b&gt; %1&lt;br&gt;Benutzer und Passwörter für die Basic-Authentifizierung von Apache, pro Website.&lt;br&gt;&lt;br&gt;&lt;a href=&quot;%2&quot;&gt;%3&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>qg::HelpWindow</name>
    <message>
        <source>&amp;Search:</source>
        <translation>&amp;Suchen:</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Vorwärts</translation>
    </message>
    <message>
        <source>No e-mail program could be opened</source>
        <translation>Es konnte kein E-Mail-Programm geöffnet werden</translation>
    </message>
    <message>
        <source>No page contains &quot;%1&quot;.</source>
        <translation>Keine Seite enthält „%1“.</translation>
    </message>
    <message>
        <source>Quillgate Help</source>
        <translation>Quillgate-Hilfe</translation>
    </message>
    <message>
        <source>Quillgate could not open %1 on this computer. Copy the address into your browser or e-mail program instead.</source>
        <translation>Quillgate konnte %1 auf diesem Computer nicht öffnen. Kopieren Sie die Adresse stattdessen in Ihren Browser oder Ihr E-Mail-Programm.</translation>
    </message>
    <message>
        <source>Search the help</source>
        <translation>Hilfe durchsuchen</translation>
    </message>
    <message>
        <source>The web page could not be opened</source>
        <translation>Die Webseite konnte nicht geöffnet werden</translation>
    </message>
</context>
<context>
    <name>qg::InterchangeCommands</name>
    <message>
        <source>Importing users...</source>
        <translation>Benutzer werden importiert...</translation>
    </message>
    <message>
        <source>What is the password mode you want to apply to the new users?</source>
        <translation>Wie sollen die Passwörter der neuen Benutzer gesetzt werden?</translation>
    </message>
    <message>
        <source>Import Users</source>
        <translation>Benutzer importieren</translation>
    </message>
    <message>
        <source>Keep the current passwords
Each user keeps the line of the file and logs in as before. The password itself stays unknown until you set a new one.</source>
        <translation>Die bisherigen Passwörter behalten
Jeder Benutzer behält seine Zeile der Datei und meldet sich wie bisher an. Das Passwort selbst bleibt unbekannt, bis Sie ein neues festlegen.</translation>
    </message>
    <message>
        <source>Generate random password
A unique password will be generated for each new user found.</source>
        <translation>Zufälliges Passwort erzeugen
Für jeden gefundenen neuen Benutzer wird ein eigenes Passwort erzeugt.</translation>
    </message>
    <message>
        <source>Apply a fixed password
You will have to enter a password that will be applied to all new users.</source>
        <translation>Festes Passwort verwenden
Sie geben ein Passwort ein, das alle neuen Benutzer erhalten.</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Import From .htpasswd File</source>
        <translation>Aus .htpasswd-Datei importieren</translation>
    </message>
    <message>
        <source>Import From Text File</source>
        <translation>Aus Textdatei importieren</translation>
    </message>
    <message>
        <source>Some lines were not imported</source>
        <translation>Einige Zeilen wurden nicht importiert</translation>
    </message>
    <message>
        <source>Import users from an existing .HTPasswd file</source>
        <translation>Benutzer aus einer vorhandenen .HTPasswd-Datei importieren</translation>
    </message>
    <message>
        <source>Due to the security of the .htpasswd architecture, passwords cannot be retrieved</source>
        <translation>Wegen der Sicherheit des .htpasswd-Formats lassen sich die Passwörter nicht auslesen</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Import users from a text file expects the username to be on each line</source>
        <translation>Beim Import aus einer Textdatei steht in jeder Zeile ein Benutzername</translation>
    </message>
    <message>
        <source>Import From CSV File</source>
        <translation>Aus CSV-Datei importieren</translation>
    </message>
    <message>
        <source>The password will be exported</source>
        <translation>Die Passwörter werden exportiert</translation>
    </message>
    <message>
        <source>Passwords will be exported in plain sight to the exported file.</source>
        <translation>Die Passwörter stehen im Klartext in der exportierten Datei.</translation>
    </message>
    <message>
        <source>Don&apos;t show this warning again</source>
        <translation>Diese Warnung nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Exporting users...</source>
        <translation>Benutzer werden exportiert...</translation>
    </message>
</context>
<context>
    <name>qg::LockPanel</name>
    <message>
        <source>This file is password protected. Press anywhere to unlock.</source>
        <translation>Diese Datei ist passwortgeschützt. Klicken Sie irgendwo, um sie zu entsperren.</translation>
    </message>
</context>
<context>
    <name>qg::MainWindow</name>
    <message>
        <source>Password protect</source>
        <translation>Passwortschutz</translation>
    </message>
    <message>
        <source>Import / Export</source>
        <translation>Import / Export</translation>
    </message>
    <message>
        <source>Export data to an external format</source>
        <translation>Daten in ein externes Format exportieren</translation>
    </message>
    <message>
        <source>Export To File</source>
        <translation>In Datei exportieren</translation>
    </message>
    <message>
        <source>Import From File</source>
        <translation>Aus Datei importieren</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Users</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suche</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Sites</source>
        <translation>Websites</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Unbenannt</translation>
    </message>
    <message>
        <source> - Read-Only</source>
        <translation> - Schreibgeschützt</translation>
    </message>
    <message>
        <source> No file loaded</source>
        <translation> Keine Datei geladen</translation>
    </message>
    <message>
        <source> %1 %2 in current site</source>
        <translation> %1 %2 in der aktuellen Website</translation>
    </message>
    <message>
        <source>user</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>users</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>&amp;Lock</source>
        <translation>&amp;Sperren</translation>
    </message>
    <message>
        <source>Lock the window of this password-protected file</source>
        <translation>Das Fenster dieser passwortgeschützten Datei sperren</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Protected: AES-256</source>
        <translation>Geschützt: AES-256</translation>
    </message>
    <message>
        <source>Protected: legacy ZIP encryption (weak)</source>
        <translation>Geschützt: alte ZIP-Verschlüsselung (schwach)</translation>
    </message>
    <message>
        <source>The file password protects this file with AES-256.</source>
        <translation>Das Dateipasswort schützt diese Datei mit AES-256.</translation>
    </message>
    <message>
        <source>The traditional ZIP encryption keeps casual eyes out, but its keys can be recovered from a few known bytes. Set Password can change it.</source>
        <translation>Die herkömmliche ZIP-Verschlüsselung hält neugierige Blicke fern, aber ihre Schlüssel lassen sich aus wenigen bekannten Bytes wiederherstellen. Mit „Passwort festlegen“ können Sie das ändern.</translation>
    </message>
</context>
<context>
    <name>qg::PasswordDialog</name>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Hide Password</source>
        <translation>Passwort verbergen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Enter &amp;Password:</source>
        <translation>&amp;Passwort eingeben:</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Protection</source>
        <translation>Schutz</translation>
    </message>
    <message>
        <source>&amp;Strong (AES-256)</source>
        <translation>&amp;Stark (AES-256)</translation>
    </message>
    <message>
        <source>7-Zip and other current ZIP tools open it; older copies of Quillgate cannot.</source>
        <translation>7-Zip und andere aktuelle ZIP-Programme öffnen sie; ältere Quillgate-Versionen nicht.</translation>
    </message>
    <message>
        <source>Co&amp;mpatible (legacy ZIP encryption, weak)</source>
        <translation>&amp;Kompatibel (alte ZIP-Verschlüsselung, schwach)</translation>
    </message>
    <message>
        <source>Every copy of Quillgate opens it, but its keys can be recovered from a few known bytes.</source>
        <translation>Jede Quillgate-Version öffnet sie, aber ihre Schlüssel lassen sich aus wenigen bekannten Bytes wiederherstellen.</translation>
    </message>
</context>
<context>
    <name>qg::PreferencesDialog</name>
    <message>
        <source> Preferences</source>
        <translation> Einstellungen</translation>
    </message>
    <message>
        <source>Theme: </source>
        <translation>Design: </translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Hell</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dunkel</translation>
    </message>
    <message>
        <source>Reopen last loaded file when starting</source>
        <translation>Zuletzt geladene Datei beim Start wieder öffnen</translation>
    </message>
    <message>
        <source>Email/Site column clickable</source>
        <translation>Spalte E-Mail/Website anklickbar</translation>
    </message>
    <message>
        <source>Lock opened files</source>
        <translation>Geöffnete Dateien sperren</translation>
    </message>
    <message>
        <source>HTPasswd</source>
        <translation>HTPasswd</translation>
    </message>
    <message>
        <source>Allow colon (:) in username</source>
        <translation>Doppelpunkt (:) im Benutzernamen erlauben</translation>
    </message>
    <message>
        <source>Password Generation</source>
        <translation>Passworterzeugung</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Länge:</translation>
    </message>
    <message>
        <source>Include</source>
        <translation>Enthalten</translation>
    </message>
    <message>
        <source>Lowercase letters</source>
        <translation>Kleinbuchstaben</translation>
    </message>
    <message>
        <source>UPPERCASE letters</source>
        <translation>GROSSBUCHSTABEN</translation>
    </message>
    <message>
        <source>Numbers</source>
        <translation>Ziffern</translation>
    </message>
    <message>
        <source>Symbols</source>
        <translation>Sonderzeichen</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Always hide passwords on:</source>
        <translation>Passwörter immer verbergen bei:</translation>
    </message>
    <message>
        <source>Startup</source>
        <translation>Programmstart</translation>
    </message>
    <message>
        <source>Window restore</source>
        <translation>Wiederherstellen des Fensters</translation>
    </message>
    <message>
        <source>Application focus</source>
        <translation>Aktivieren der Anwendung</translation>
    </message>
    <message>
        <source>Lock file after restore (if password protected)</source>
        <translation>Datei nach dem Wiederherstellen sperren (wenn passwortgeschützt)</translation>
    </message>
    <message>
        <source>Security</source>
        <translation>Sicherheit</translation>
    </message>
    <message>
        <source>Use PASSIVE mode for FTP connections</source>
        <translation>Passiven Modus für FTP-Verbindungen verwenden</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Clear copied passwords from the clipboard after:</source>
        <translation>Kopierte Passwörter aus der Zwischenablage löschen nach:</translation>
    </message>
    <message>
        <source>Each step doubles the time a server needs to check a password</source>
        <translation>Jede Stufe verdoppelt die Zeit, die ein Server zum Prüfen eines Passworts braucht</translation>
    </message>
    <message>
        <source>bcrypt cost of new .htpasswd files:</source>
        <translation>bcrypt-Kosten neuer .htpasswd-Dateien:</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Erweitert</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Please select at least one type of character to include in password generation</source>
        <translation>Bitte wählen Sie mindestens eine Zeichenart für die Passworterzeugung aus</translation>
    </message>
    <message>
        <source>For better password strength it&apos;s recommended using all characters options</source>
        <translation>Für stärkere Passwörter empfiehlt es sich, alle Zeichenarten zu verwenden</translation>
    </message>
    <message>
        <source>Check for a new version at startup</source>
        <translation>Beim Start nach einer neuen Version suchen</translation>
    </message>
    <message>
        <source>Fetches the version information file from the Quillgate web site</source>
        <translation>Lädt die Versionsinformation von der Quillgate-Website</translation>
    </message>
    <message>
        <source>Leave out look-alike characters (l, I, 1, O, 0)</source>
        <translation>Verwechselbare Zeichen weglassen (l, I, 1, O, 0)</translation>
    </message>
    <message>
        <source>For passwords that will be read aloud or printed</source>
        <translation>Für Passwörter, die vorgelesen oder gedruckt werden</translation>
    </message>
    <message>
        <source>Lock a password-protected file after idle minutes:</source>
        <translation>Passwortgeschützte Datei nach Minuten ohne Eingabe sperren:</translation>
    </message>
</context>
<context>
    <name>qg::ProjectView</name>
    <message>
        <source>All Sites</source>
        <translation>Alle Websites</translation>
    </message>
</context>
<context>
    <name>qg::ProtectionCommands</name>
    <message>
        <source>The file password can only hold letters, digits and signs of Western European alphabets. Please choose another password.</source>
        <translation>Das Dateipasswort darf nur Buchstaben, Ziffern und Zeichen westeuropäischer Alphabete enthalten. Bitte wählen Sie ein anderes Passwort.</translation>
    </message>
    <message>
        <source>Current password</source>
        <translation>Aktuelles Passwort</translation>
    </message>
    <message>
        <source>Please enter the current password</source>
        <translation>Bitte geben Sie das aktuelle Passwort ein</translation>
    </message>
    <message>
        <source>Invalid Password</source>
        <translation>Ungültiges Passwort</translation>
    </message>
    <message>
        <source>Current password was not changed</source>
        <translation>Das aktuelle Passwort wurde nicht geändert</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Neues Passwort</translation>
    </message>
    <message>
        <source>Please enter the NEW password</source>
        <translation>Bitte geben Sie das NEUE Passwort ein</translation>
    </message>
    <message>
        <source>Confirm the new password</source>
        <translation>Neues Passwort bestätigen</translation>
    </message>
    <message>
        <source>Caution, if you lose or forget the password, it cannot be recovered.</source>
        <translation>Vorsicht: Wenn Sie das Passwort verlieren oder vergessen, lässt es sich nicht wiederherstellen.</translation>
    </message>
    <message>
        <source>Passwords don&apos;t match</source>
        <translation>Die Passwörter stimmen nicht überein</translation>
    </message>
    <message>
        <source>Current password WAS NOT changed</source>
        <translation>Das aktuelle Passwort wurde NICHT geändert</translation>
    </message>
    <message>
        <source>Password changed</source>
        <translation>Passwort geändert</translation>
    </message>
    <message>
        <source>Password is changed but the file is not saved, do you want to save it now?</source>
        <translation>Das Passwort ist geändert, aber die Datei ist nicht gespeichert. Möchten Sie sie jetzt speichern?</translation>
    </message>
    <message>
        <source>Current password was not removed</source>
        <translation>Das aktuelle Passwort wurde nicht entfernt</translation>
    </message>
    <message>
        <source>Password removed</source>
        <translation>Passwort entfernt</translation>
    </message>
    <message>
        <source>Password was removed but the file is not saved, do you want to save it now?</source>
        <translation>Das Passwort wurde entfernt, aber die Datei ist nicht gespeichert. Möchten Sie sie jetzt speichern?</translation>
    </message>
    <message>
        <source>File Locked</source>
        <translation>Datei gesperrt</translation>
    </message>
    <message>
        <source>Enter password to unlock file</source>
        <translation>Passwort eingeben, um die Datei zu entsperren</translation>
    </message>
    <message>
        <source>Invalid password</source>
        <translation>Ungültiges Passwort</translation>
    </message>
    <message>
        <source>Please try entering the password again. Passwords are case sensitive.</source>
        <translation>Bitte geben Sie das Passwort erneut ein. Bei Passwörtern wird zwischen Groß- und Kleinschreibung unterschieden.</translation>
    </message>
</context>
<context>
    <name>qg::PublishCommands</name>
    <message>
        <source>Cancelled: the files not listed were left alone.
</source>
        <translation>Abgebrochen: Die nicht aufgeführten Dateien blieben unverändert.
</translation>
    </message>
    <message>
        <source>Please select a site or user from the site</source>
        <translation>Bitte wählen Sie eine Website oder einen Benutzer der Website aus</translation>
    </message>
    <message>
        <source>Only the current site will be exported</source>
        <translation>Nur die aktuelle Website wird exportiert</translation>
    </message>
    <message>
        <source>1 user written to %1</source>
        <translation>1 Benutzer nach %1 geschrieben</translation>
    </message>
    <message>
        <source>%1 users written to %2</source>
        <translation>%1 Benutzer nach %2 geschrieben</translation>
    </message>
    <message>
        <source>; %1 left out (%2 disabled, %3 expired)</source>
        <translation>; %1 ausgelassen (%2 deaktiviert, %3 abgelaufen)</translation>
    </message>
    <message>
        <source>Writing %1...</source>
        <translation>%1 wird geschrieben...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>qg::SearchEdit</name>
    <message>
        <source> Search users (CTRL+F)</source>
        <translation> Benutzer suchen (Strg+F)</translation>
    </message>
    <message>
        <source>Clear Text</source>
        <translation>Text löschen</translation>
    </message>
</context>
<context>
    <name>qg::SiteDialog</name>
    <message>
        <source>Add Site</source>
        <translation>Website hinzufügen</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>Webserver:</translation>
    </message>
    <message>
        <source>The site&apos;s server was not kept</source>
        <translation>Der Webserver der Site wurde nicht gespeichert</translation>
    </message>
    <message>
        <source>FTP Settings</source>
        <translation>FTP-Einstellungen</translation>
    </message>
    <message>
        <source>Host/Server:</source>
        <translation>Host/Server:</translation>
    </message>
    <message>
        <source>The port takes digits only.</source>
        <translation>Der Port besteht nur aus Ziffern.</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Username:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Hide Password</source>
        <translation>Passwort verbergen</translation>
    </message>
    <message>
        <source>Remote Folder:</source>
        <translation>Entfernter Ordner:</translation>
    </message>
    <message>
        <source>&amp;Test Connection...</source>
        <translation>Verbindung &amp;testen...</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Site name:</source>
        <translation>Website-Name:</translation>
    </message>
    <message>
        <source>Local Folder:</source>
        <translation>Lokaler Ordner:</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Please fill the site name</source>
        <translation>Bitte geben Sie den Website-Namen ein</translation>
    </message>
    <message>
        <source>Please fill the FTP Host/Server</source>
        <translation>Bitte geben Sie den FTP-Host/-Server ein</translation>
    </message>
    <message>
        <source>Please fill the FTP Host/Server port</source>
        <translation>Bitte geben Sie den Port des FTP-Hosts/-Servers ein</translation>
    </message>
    <message>
        <source>Please fill the FTP username</source>
        <translation>Bitte geben Sie den FTP-Benutzernamen ein</translation>
    </message>
    <message>
        <source>Please fill the FTP remote folder for the HTPasswd file</source>
        <translation>Bitte geben Sie den entfernten FTP-Ordner für die HTPasswd-Datei ein</translation>
    </message>
    <message>
        <source>Site name</source>
        <translation>Website-Name</translation>
    </message>
    <message>
        <source>Local Folder</source>
        <translation>Lokaler Ordner</translation>
    </message>
    <message>
        <source>Host/Server</source>
        <translation>Host/Server</translation>
    </message>
    <message>
        <source>FTP Username</source>
        <translation>FTP-Benutzername</translation>
    </message>
    <message>
        <source>FTP Password</source>
        <translation>FTP-Passwort</translation>
    </message>
    <message>
        <source>Remote Folder</source>
        <translation>Entfernter Ordner</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>The FTP port must be a number from 1 to 65535</source>
        <translation>Der FTP-Port muss eine Zahl von 1 bis 65535 sein</translation>
    </message>
    <message>
        <source>SFTP: the SSH agent&apos;s keys only</source>
        <translation>SFTP: nur die Schlüssel des SSH-Agenten</translation>
    </message>
    <message>
        <source>SSH Key File:</source>
        <translation>SSH-Schlüsseldatei:</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>An SSH key file is used by sftp:// sites only; clear it or start the host with sftp://</source>
        <translation>Eine SSH-Schlüsseldatei gilt nur für sftp://-Websites; leeren Sie das Feld oder beginnen Sie den Host mit sftp://</translation>
    </message>
    <message>
        <source>Please give the SSH key file with its full path</source>
        <translation>Bitte geben Sie die SSH-Schlüsseldatei mit vollständigem Pfad an</translation>
    </message>
</context>
<context>
    <name>qg::StorableCharsValidator</name>
    <message>
        <source>%1 holds the character %2, which the project file cannot store.</source>
        <translation>%1 enthält das Zeichen %2, das die Projektdatei nicht speichern kann.</translation>
    </message>
    <message>
        <source>%1 is longer than %2 characters.</source>
        <translation>%1 ist länger als %2 Zeichen.</translation>
    </message>
    <message>
        <source>%1 holds the character %2, which the project file cannot store in a password.</source>
        <translation>%1 enthält das Zeichen %2, das die Projektdatei in einem Passwort nicht speichern kann.</translation>
    </message>
    <message>
        <source>%1 is longer than %2 characters, which the project file cannot store.</source>
        <translation>%1 ist länger als %2 Zeichen; das kann die Projektdatei nicht speichern.</translation>
    </message>
    <message>
        <source>cannot be stored in a password; it was left out.</source>
        <translation>kann nicht in einem Passwort gespeichert werden und wurde weggelassen.</translation>
    </message>
    <message>
        <source>cannot be stored in the project file; it was left out.</source>
        <translation>kann nicht in der Projektdatei gespeichert werden und wurde weggelassen.</translation>
    </message>
</context>
<context>
    <name>qg::StorageIssues</name>
    <message>
        <source>the file password</source>
        <translation>das Dateipasswort</translation>
    </message>
    <message>
        <source>site %1 (%2)</source>
        <translation>Website %1 (%2)</translation>
    </message>
    <message>
        <source>user %1 of site %2 (%3)</source>
        <translation>Benutzer %1 der Website %2 (%3)</translation>
    </message>
    <message>
        <source>: cut to 255 characters</source>
        <translation>: auf 255 Zeichen gekürzt</translation>
    </message>
    <message>
        <source>: characters the file cannot hold become &quot;?&quot;</source>
        <translation>: Zeichen, die die Datei nicht speichern kann, werden zu „?“</translation>
    </message>
</context>
<context>
    <name>qg::TaskDialog</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>&amp;Retry</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Hide details</source>
        <translation>Details ausblenden</translation>
    </message>
    <message>
        <source>See details</source>
        <translation>Details anzeigen</translation>
    </message>
</context>
<context>
    <name>qg::UpdateCheck</name>
    <message>
        <source>Quillgate %1 is now available!</source>
        <translation>Quillgate %1 ist jetzt verfügbar!</translation>
    </message>
    <message>
        <source>You are currently using version %1<byte value="xd"/>
<byte value="xd"/>
If you choose to download this new update you will be redirected to our download site.<byte value="xd"/>
Exit Quillgate and execute the downloaded Setup file.</source>
        <translation>Sie verwenden zurzeit Version %1<byte value="xd"/>
<byte value="xd"/>
Wenn Sie dieses Update herunterladen, werden Sie auf unsere Download-Seite geleitet.<byte value="xd"/>
Beenden Sie Quillgate und führen Sie die heruntergeladene Setup-Datei aus.</translation>
    </message>
    <message>
        <source>New Update</source>
        <translation>Neues Update</translation>
    </message>
    <message>
        <source>Release Notes</source>
        <translation>Versionshinweise</translation>
    </message>
    <message>
        <source>&amp;Download update</source>
        <translation>Update &amp;herunterladen</translation>
    </message>
    <message>
        <source>Your installed version is up to date</source>
        <translation>Ihre installierte Version ist aktuell</translation>
    </message>
    <message>
        <source>&amp;Check at application startup.</source>
        <translation>Beim &amp;Programmstart prüfen.</translation>
    </message>
    <message>
        <source><byte value="xd"/>Couldn&apos;t download file version information from Veldmark Software website.<byte value="xd"/>
Please check your internet connection</source>
        <translation><byte value="xd"/>Die Versionsinformationen konnten nicht von der Website von Veldmark Software geladen werden.<byte value="xd"/>
Bitte prüfen Sie Ihre Internetverbindung</translation>
    </message>
    <message>
        <source>The version information from Veldmark Software website could not be read.<byte value="xd"/>
Please try again later</source>
        <translation>Die Versionsinformationen der Website von Veldmark Software konnten nicht gelesen werden.<byte value="xd"/>
Bitte versuchen Sie es später erneut</translation>
    </message>
</context>
<context>
    <name>qg::UserDialog</name>
    <message>
        <source>Add User</source>
        <translation>Benutzer hinzufügen</translation>
    </message>
    <message>
        <source>Add a new user login to your site</source>
        <translation>Einen neuen Benutzerzugang zu Ihrer Website hinzufügen</translation>
    </message>
    <message>
        <source>Type the user and password, and optionally all information</source>
        <translation>Geben Sie Benutzer und Passwort ein und auf Wunsch alle weiteren Angaben</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>&amp;Passwort:</translation>
    </message>
    <message>
        <source>Cop&amp;y</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Generate</source>
        <translation>&amp;Generieren</translation>
    </message>
    <message>
        <source>User Enabled</source>
        <translation>Benutzer aktiviert</translation>
    </message>
    <message>
        <source>Never Expires</source>
        <translation>Läuft nie ab</translation>
    </message>
    <message>
        <source>&amp;Launch</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Hide Password</source>
        <translation>Passwort verbergen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Username:</source>
        <translation>&amp;Benutzername:</translation>
    </message>
    <message>
        <source>Creat&amp;ed on:</source>
        <translation>&amp;Erstellt am:</translation>
    </message>
    <message>
        <source>E&amp;xpires:</source>
        <translation>&amp;Läuft ab:</translation>
    </message>
    <message>
        <source>&amp;Name:</source>
        <translation>&amp;Name:</translation>
    </message>
    <message>
        <source>E-&amp;mail/URL:</source>
        <translation>E-&amp;Mail/URL:</translation>
    </message>
    <message>
        <source>No&amp;tes:</source>
        <translation>No&amp;tizen:</translation>
    </message>
    <message>
        <source>Add a new user login to %1</source>
        <translation>Einen neuen Benutzerzugang zu %1 hinzufügen</translation>
    </message>
    <message>
        <source>Edit User from %1</source>
        <translation>Benutzer von %1 bearbeiten</translation>
    </message>
    <message>
        <source>Edit User</source>
        <translation>Benutzer bearbeiten</translation>
    </message>
    <message>
        <source>&quot;:&quot; is not allowed in user names; the preferences can allow it.</source>
        <translation>„:“ ist in Benutzernamen nicht erlaubt; in den Einstellungen lässt es sich erlauben.</translation>
    </message>
    <message>
        <source>&amp;Password (%1):</source>
        <translation>&amp;Passwort (%1):</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Please enter the Username</source>
        <translation>Bitte geben Sie den Benutzernamen ein</translation>
    </message>
    <message>
        <source>Please enter the password</source>
        <translation>Bitte geben Sie das Passwort ein</translation>
    </message>
    <message>
        <source>Or press the generate password button</source>
        <translation>Oder klicken Sie auf „Generieren“</translation>
    </message>
    <message>
        <source>The Username cannot contain a colon (:)</source>
        <translation>Der Benutzername darf keinen Doppelpunkt (:) enthalten</translation>
    </message>
    <message>
        <source>Remove the colon, or allow colons in user names in the preferences</source>
        <translation>Entfernen Sie den Doppelpunkt oder erlauben Sie Doppelpunkte in Benutzernamen in den Einstellungen</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>E-mail/URL</source>
        <translation>E-Mail/URL</translation>
    </message>
    <message>
        <source>Strength unknown: the password is kept from the imported .htpasswd line. Type or generate a new password to replace it.</source>
        <translation>Stärke unbekannt: Das Passwort stammt aus der importierten .htpasswd-Zeile. Geben Sie ein neues Passwort ein oder erzeugen Sie eines, um es zu ersetzen.</translation>
    </message>
    <message>
        <source>&amp;Password (kept from .htpasswd):</source>
        <translation>&amp;Passwort (aus der .htpasswd übernommen):</translation>
    </message>
    <message>
        <source>The expiry date has already passed</source>
        <translation>Das Ablaufdatum ist bereits überschritten</translation>
    </message>
    <message>
        <source>The user will be expired at once and left out of the .htpasswd file. Keep this date?</source>
        <translation>Der Benutzer ist damit sofort abgelaufen und wird in der .htpasswd-Datei ausgelassen. Dieses Datum beibehalten?</translation>
    </message>
</context>
<context>
    <name>qg::UserTreeModel</name>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Deaktiviert</translation>
    </message>
    <message>
        <source>Expires</source>
        <translation>Läuft ab</translation>
    </message>
    <message>
        <source>Created</source>
        <translation>Erstellt</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Email/URL</source>
        <translation>E-Mail/URL</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Nie</translation>
    </message>
    <message>
        <source>The user logs in with the password of the imported .htpasswd line, which is deployed as it was. Set a new password to replace it.</source>
        <translation>Der Benutzer meldet sich mit dem Passwort der importierten .htpasswd-Zeile an, die unverändert bereitgestellt wird. Legen Sie ein neues Passwort fest, um es zu ersetzen.</translation>
    </message>
</context>
</TS>
