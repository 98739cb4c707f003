#!/usr/bin/env bash
# The bash completion of quillgate-cli, driven as bash drives it (COMP_WORDS/COMP_CWORD):
# commands, each command's options, option values (files, folders, site names of the file).
# Usage: check_completion.sh COMPLETION_FILE QUILLGATE_CLI
set -u
completion=$1 cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export XDG_CONFIG_HOME=$work/config
"$cli" new f.qgf >/dev/null && "$cli" add-site f.qgf "my site" >/dev/null || exit 1
touch notes.txt && mkdir sub

# shellcheck source=/dev/null
source "$completion"

failures=0
# expect "WORDS..." EXPECTED: the completions, sorted and joined by spaces, must equal EXPECTED.
expect() {
    local line=$1 want=$2 got
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_WORDS[0]=$cli
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _quillgate_cli
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
    got=${got% }
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line' completes to '$got', expected '$want'"
        failures=$((failures + 1))
    fi
}

expect "quillgate-cli help add-" "add-site add-user"
expect "quillgate-cli im" "import-csv import-htpasswd import-text"
expect "quillgate-cli --" "--accept-changes --help --password-file --wait"
expect "quillgate-cli add-user f.qgf --ex" "--expires"
expect "quillgate-cli --wait 3 upload f.qgf --" \
    "--accept-changes --active --ca-file --cost --ftp-password-file --help --key-passphrase-file --passive --site --trust-fingerprint --verbose --wait"
expect "quillgate-cli set-file-password f.qgf --re" "--remove"
expect "quillgate-cli set-file-password f.qgf --" \
    "--accept-changes --aes --help --legacy --new-password-file --remove --wait"
# Values by their placeholder in the command's help.
expect "quillgate-cli htpasswd f.qgf --site " "Default\\ Site my\\ site"
expect "quillgate-cli --wait 0 users f.qgf --site my" "my\\ site"
expect "quillgate-cli htpasswd f.qgf -o " "f.qgf notes.txt sub"
expect "quillgate-cli add-site f.qgf x --local-dir " "sub"
expect "quillgate-cli add-site f.qgf x --ftp-dir " ""
expect "quillgate-cli edit-site f.qgf x --ssh-key-file " "f.qgf notes.txt sub"
expect "quillgate-cli add-user f.qgf --site my --expires " ""
# The project file comes first: folders and .qgf files only.
expect "quillgate-cli sites " "f.qgf sub"
expect "quillgate-cli import-text f.qgf " "f.qgf notes.txt sub"

# Every command of the help completes.
expect "quillgate-cli " "$( (
    "$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p'
    echo help
) | sort | tr '\n' ' ' | sed 's/ $//')"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
