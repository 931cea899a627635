#!/usr/bin/env bash
# scripts/demo without a display: on a fresh demo installation it converts every user's projects
# unattended and its summary gives what the libraries and the log show; a second run finds
# nothing left; switches still run the program as given.
# Usage: demo_test.sh BIN (the folder of the built tarnwell-migration and dm-admin)
set -euo pipefail
bin=$(realpath "$1")
demo="$(dirname "$0")/../../scripts/demo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CONFIG_HOME TEMP
export HOME="$work/home" TMPDIR="$work/temp" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$TMPDIR" && mkdir -m 700 "$XDG_RUNTIME_DIR"
dm="$work/dm"
"$bin/dm-admin" demo "$dm" --projects 10 > /dev/null

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
expect() { # expect TEXT FILE: FILE holds the line TEXT
    grep -qxF -- "$1" "$2" || fail "no line \"$1\" in $(basename "$2")"
}
sql() { "$bin/dm-admin" sql "$dm" "$1" "$2"; }
figures() { # converted projects, projects, document items in folders
    sql "$1" "SELECT COUNT(*) FROM PROJECT WHERE PROFILE_ID IS NOT NULL AND PROFILE_ID <> 0"
    sql "$1" "SELECT COUNT(*) FROM PROJECT"
    sql "$1" "SELECT COUNT(*) FROM FOLDER_ITEM WHERE NODE_TYPE = 'D'"
}
runDemo() { DEMO_BIN="$bin" DEMO_DM="$dm" "$demo" "$@" 2> "$work/stderr"; }

libraries=$("$bin/dm-admin" libraries "$dm" | cut -f 1)
declare -A before
for library in $libraries; do before[$library]=$(figures "$library" | paste -sd ' '); done

runDemo > "$work/first" || fail "the first run's script ended with status $?"
log=$(sed -n 's/^Log: //p' "$work/first")
[ -f "$log" ] || fail "the first run names no log that exists: \"$log\""
expect "Exit status 3: the batch finished with errors (a project not converted, a library it could not connect to or lacks the folder rights in, a /L naming no library) or was cancelled." "$work/first"

for library in $libraries; do
    read -r converted0 projects0 documents0 <<< "${before[$library]}"
    read -r converted projects documents <<< "$(figures "$library" | paste -sd ' ')"
    [ "$converted" -gt "$converted0" ] || fail "$library: no project was converted"
    expect "$library: $((converted - converted0)) projects converted, $((documents - documents0)) documents filed, $((projects0 - projects)) empty projects removed" "$work/first"
    # The log tells the same story, list by list.
    tr -d '\r' < "$log" | awk -v library="$library" '
        /^Processing [0-9]+ projects in library / { current = $NF }
        current == library && /^Project .* converted to folder with folder #/ { converted++ }
        current == library && /^Project .* was empty and was removed/ { removed++ }
        END { print converted + 0, removed + 0 }' > "$work/logged"
    [ "$(cat "$work/logged")" = "$((converted - converted0)) $((projects0 - projects))" ] ||
        fail "$library: the log shows $(cat "$work/logged") converted and removed projects"
done

# Every project named as failed is still unconverted in its library; the demo holds some.
grep -q '^  ' "$work/first" || fail "no project is named as ended in an error"
grep -q '^  CENTRAL: Restricted Documents (operator without control)$' "$work/first" ||
    fail "the restricted project of CENTRAL is not named as failed"
while IFS= read -r line; do
    library=${line%%: *} name=${line#*: }
    unconverted=$(sql "$library" "SELECT COUNT(*) FROM PROJECT WHERE DESCRIPTION = '${name//\'/\'\'}' AND (PROFILE_ID = 0 OR PROFILE_ID IS NULL)")
    [ "$unconverted" -ge 1 ] || fail "$library: \"$name\" is named as failed but is converted"
done < <(sed -n 's/^  //p' "$work/first")

runDemo > "$work/second" || fail "the second run's script ended with status $?"
for library in $libraries; do
    expect "$library: 0 projects converted, 0 documents filed, 0 empty projects removed" "$work/second"
done
expect "Nothing was left to convert: an earlier run converted every project the batch reaches, except those that end in an error every time." "$work/second"
grep -q "^Nothing was left" "$work/first" && fail "the first run says nothing was left to convert"
diff <(sed -n 's/^  //p' "$work/first") <(sed -n 's/^  //p' "$work/second") > /dev/null ||
    fail "the second run names other failed projects than the first"

# Switches: the program runs as given, and its status and the log's end are shown.
runDemo /F "$dm/users.txt" /L=ARCHIVE /G /X > "$work/switches" || fail "the run with switches failed"
expect "The program ended with status 3." "$work/switches"
expect "Last lines:" "$work/switches"

if [ "$failures" -ne 0 ]; then
    for run in first second switches; do echo "--- $run run:"; cat "$work/$run"; done
    exit 1
fi
echo "scripts/demo: summary, second run and switches as expected"
