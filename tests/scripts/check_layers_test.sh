#!/usr/bin/env bash
# scripts/check-layers on a small source tree: an include of a higher layer, of a folder beside
# the layers or of Qt Widgets in a headless layer is reported with its file and line; includes of
# the same or a lower layer pass.
set -euo pipefail
check="$(realpath "$(dirname "$0")/../../scripts/check-layers")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
put() { # put FILE LINE...: FILE under the tree holds the lines
    local file="$work/$1"
    shift
    mkdir -p "$(dirname "$file")"
    printf '%s\n' "$@" > "$file"
}

put src/dm/clock.h '#include <QString>'
put src/services/feedback.h '#include "dm/clock.h"'
put src/folders/filing.cpp '#include "folders/filing.h"' '#include "services/feedback.h"'
put src/conversion/batch.h '#include "folders/filing.h"' '#include "dm/clock.h"'
put src/ui/dm_main.h '#include <QWidget>' '#include "conversion/batch.h"'
put src/app/main.cpp '#include "ui/dm_main.h"'
put src/tools/dm_admin.cpp '#include "tools/dm_admin.h"' '#include "dm/clock.h"'
put bench/bench_tree.cpp '#include "ui/dm_main.h"' '#include <QApplication>'
"$check" "$work" 2> "$work/clean.txt" || fail "a tree in layer order fails: $(cat "$work/clean.txt")"

put src/dm/dialect.h '#include "dm/clock.h"' '#include "services/feedback.h"'
put src/services/options.h '#  include "conversion/batch.h"'
put src/folders/folder_engine.h '#include <QtWidgets/QLabel>'
put src/conversion/tree_model.cpp '#include <QWidget>' '#include "ui/dm_main.h"'
put src/ui/start_up.cpp '#include "app/main.h"' '#include "tools/dm_admin.h"'
put src/tools/dm_admin_set.cpp '#include "services/feedback.h"'
put src/services/scope_guards.cpp '#include "bench/timer.h"'
if "$check" "$work" 2> "$work/faults.txt"; then
    fail "a tree out of layer order passes"
fi
for expected in \
    "src/dm/dialect.h:2: includes <services/feedback.h>" \
    "src/services/options.h:1: includes <conversion/batch.h>" \
    "src/folders/folder_engine.h:1: includes <QtWidgets/QLabel>" \
    "src/conversion/tree_model.cpp:1: includes <QWidget>" \
    "src/conversion/tree_model.cpp:2: includes <ui/dm_main.h>" \
    "src/ui/start_up.cpp:1: includes <app/main.h>" \
    "src/ui/start_up.cpp:2: includes <tools/dm_admin.h>" \
    "src/tools/dm_admin_set.cpp:1: includes <services/feedback.h>" \
    "src/services/scope_guards.cpp:1: includes <bench/timer.h>"; do
    grep -qF -- "$expected" "$work/faults.txt" || fail "not reported: $expected"
done
reported=$(grep -c ': includes <' "$work/faults.txt" || true)
[ "$reported" -eq 9 ] || fail "$reported faults reported, 9 expected: $(cat "$work/faults.txt")"

[ "$failures" -eq 0 ] && echo "check-layers: all checks passed"
exit $((failures > 0))
