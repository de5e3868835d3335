#!/bin/sh
# Prints which src/ folder includes headers of which other folder ("from -> to (count)"),
# then every folder cycle found; exits 1 when there is a cycle.
#   scripts/include-graph.sh [source-root]
set -eu
root=${1:-$(dirname "$0")/../src}
cd "$root"
grep -rHo '#include "[a-z_]*/[^"]*"' --include='*.h' --include='*.cpp' . |
    sed -n 's|^\./\([a-z_]*\)/[^:]*:#include "\([a-z_]*\)/.*|\1 \2|p' |
    awk '$1 != $2 { n[$1 " -> " $2]++ }
         END {
             for (e in n) print e " (" n[e] ")" | "sort"
             close("sort")
             # A cycle is a pair of folders that reach each other.
             for (e in n) { split(e, p, " -> "); edge[p[1], p[2]] = 1; node[p[1]] = 1; node[p[2]] = 1 }
             for (a in node) for (b in node) reach[a, b] = edge[a, b]
             for (k in node) for (a in node) for (b in node)
                 if (reach[a, k] && reach[k, b]) reach[a, b] = 1
             cycles = 0
             for (a in node) for (b in node)
                 if (a < b && reach[a, b] && reach[b, a]) { print "cycle: " a " <-> " b; cycles++ }
             if (cycles == 0) print "no folder cycles"
             exit cycles > 0
         }'
