#!/usr/bin/env bash
# Checks that no include in src/ reaches up a layer or across to a
# neighbour, and names each one that does by its file and line.
# The layers, from the ground up (the same as CMakeLists.txt builds):
#   base < db < net < woo, erp < sms < app < import, publish < reconcile < root < cli, gui
# woo and erp do not see each other, nor do import and publish, nor cli and gui.
set -euo pipefail
cd "$(dirname "$0")/../src"
status=0
while IFS= read -r hit; do
  echo "$hit" >&2
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' . | awk '
BEGIN {
  below["base"] = ""
  below["db"] = "base";   below["net"] = "db"
  below["woo"] = "net";   below["erp"] = "net"
  below["sms"] = "woo erp"
  below["app"] = "sms"
  below["import"] = "app"; below["publish"] = "app"
  below["reconcile"] = "import publish"
  below["root"] = "reconcile"
  below["cli"] = "root";  below["gui"] = "root"
  for (layer in below) {
    sees[layer, layer] = 1
    todo = below[layer]
    while (todo != "") {
      n = split(todo, parts, " "); todo = ""
      for (i = 1; i <= n; i++) if (!((layer, parts[i]) in sees)) {
        sees[layer, parts[i]] = 1
        todo = todo " " below[parts[i]]
      }
      sub(/^ +/, "", todo)
    }
  }
}
{
  # ./db/Foo.cpp:12:#include "app/Bar.h"
  file = $0; sub(/:.*/, "", file); sub(/^\.\//, "", file)
  rest = substr($0, length(file) + 4); line = rest; sub(/:.*/, "", line)
  text = substr(rest, length(line) + 2)
  own = file; sub(/\/.*/, "", own)
  target = text; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
  if (target ~ /^\.\.\// || target ~ /\/\.\.\//) {
    printf "src/%s:%s: %s -- a relative include that leaves its folder; name the header from src/\n", file, line, text
    next
  }
  if (index(target, "/") == 0 || !(own in below)) next
  folder = target; sub(/\/.*/, "", folder)
  if (!(folder in below) || ((own, folder) in sees)) next
  printf "src/%s:%s: %s -- %s may not include %s (base < db < net < woo, erp < sms < app < import, publish < reconcile < root < cli, gui)\n", file, line, text, own, folder
}')
if [ "$status" -ne 0 ]; then
  echo "Layer check failed: pass what a lower layer needs in (a parameter, an interface) instead of including upward." >&2
else
  echo "Layer check: no include reaches up a layer."
fi
exit "$status"
