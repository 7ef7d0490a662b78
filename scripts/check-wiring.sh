#!/usr/bin/env bash
# Fails when a window connects one of its handlers to a signal without
# RunCommand (src/desktop/WindowCommand.h: OnClick, OnTriggered, AddCommand,
# RunCommand): an error the handler raised would then reach the event loop
# instead of the operator. A handler is a slot given as &Class::method of a
# class of the program (Qt's own, and accept/reject, are not handlers), or a
# lambda that calls a method named as handlers are (...Click, ...Change,
# ...Timer). The login window is the one exception (CONTRIBUTING.md,
# "Writing changes").
#   usage: check-wiring.sh [root]   (root holds src/; default: the project)
# One grep lists every connect statement and one awk judges them all, as
# check-layers.sh does: it runs in the suite and forks nothing per line.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
[ -d "$root/src" ] || exit 0

grep -rn -A4 --include='*.cpp' -E '(^|[^A-Za-z_])connect\(' "$root/src" 2>/dev/null |
  awk -v root="$root/" '
    function judge() {
      if (stmt == "" || index(file, "src/app/LoginForm.cpp") || index(stmt, "RunCommand")) return
      bare = 0
      # A member slot is the last argument (or the one before a connection type).
      if (match(stmt, /&[A-Za-z_][A-Za-z_0-9]*::[A-Za-z_][A-Za-z_0-9]*[ \t]*(,[ \t]*Qt::[A-Za-z]+[ \t]*)?\)[ \t]*;/)) {
        slot = substr(stmt, RSTART + 1, RLENGTH)
        sub(/[ \t]*(,.*)?\)[ \t]*;.*/, "", slot)
        cls = slot; sub(/::.*/, "", cls)
        name = slot; sub(/.*::/, "", name)
        if (cls !~ /^Q/ && name != "accept" && name != "reject") bare = 1
      }
      if (index(stmt, "[") && stmt ~ /[A-Za-z_0-9](Click|Change|Timer)\(/) bare = 1
      if (bare) {
        print substr(file, length(root) + 1) ":" line ": a handler connected without RunCommand"
        status = 1
      }
    }
    BEGIN { status = 0; stmt = "" }
    {
      # grep -A: path:line:text for a match, path-line-text for the lines after.
      if (match($0, /^.*\.cpp[:-][0-9]+[:-]/)) {
        head = substr($0, 1, RLENGTH); text = substr($0, RLENGTH + 1)
        isMatch = substr(head, length(head), 1) == ":"
        path = head; sub(/[:-][0-9]+[:-]$/, "", path)
        num = head; sub(/^.*\.cpp[:-]/, "", num); sub(/[:-]$/, "", num)
      } else {
        next  # the "--" between groups
      }
      if (isMatch && (stmt == "" || path != file || text ~ /(^|[^A-Za-z_])connect\(/)) {
        judge()
        stmt = text; file = path; line = num; open = 1
      } else if (open && path == file) {
        stmt = stmt " " text
      }
      if (open && text ~ /;[ \t]*(\/\/.*)?$/) { judge(); stmt = ""; open = 0 }
    }
    END { judge(); exit status }
  '
