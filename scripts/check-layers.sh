#!/usr/bin/env bash
# Fails when a source file includes a folder above its own floor. Each folder
# of src/ is one library and may include only itself and the folders listed
# for it below; tests/<folder> follows the rule of src/<folder>, and may use
# the fake service and the test support beside it.
#   usage: check-layers.sh [root]   (root holds src/ and tests/; default: the project)
# One grep lists every include of a folder and one awk judges them all: the
# check runs in the suite, so it forks nothing per line.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

allowed='
platform:
data: platform
gateway: platform
sending: platform data gateway
desktop: platform data gateway sending
contacts: platform data gateway sending desktop
messages: platform data gateway sending desktop
maintenance: platform data gateway sending desktop
app: platform data gateway sending desktop contacts messages maintenance
'

tops=()
for top in src tests; do
  [ -d "$root/$top" ] && tops+=("$root/$top")
done
[ ${#tops[@]} -gt 0 ] || exit 0

grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' "${tops[@]}" 2>/dev/null |
  awk -v root="$root/" -v allowed="$allowed" '
    BEGIN {
      n = split(allowed, rules, "\n")
      for (i = 1; i <= n; i++) {
        if (rules[i] == "") continue
        folder = rules[i]; sub(/:.*/, "", folder)
        below = rules[i]; sub(/^[^:]*:/, "", below)
        ok[folder] = " " folder " " below " "
      }
      status = 0
    }
    {
      # path:line:text; a path under root, as <top>/<folder>/...
      file = $0; sub(/:[0-9]+:.*/, "", file)
      rest = substr($0, length(file) + 2)
      line = rest; sub(/:.*/, "", line)
      text = substr(rest, length(line) + 2)
      rel = substr(file, length(root) + 1)
      if (split(rel, part, "/") < 3) next
      top = part[1]; folder = part[2]
      if ((top != "src" && top != "tests") || !(folder in ok)) next
      if (!match(text, /"[^"\/]+\//)) next
      target = substr(text, RSTART + 1, RLENGTH - 2)
      # Only the folders of the project are judged; a library header is not one.
      if (!(target in ok) && target != "fakes" && target != "support") next
      may = ok[folder]
      if (top == "tests") may = may " fakes support "
      if (index(may, " " target " ") == 0) {
        print rel ":" line ": " top "/" folder " may not include " target "/"
        status = 1
      }
    }
    END { exit status }
  '
