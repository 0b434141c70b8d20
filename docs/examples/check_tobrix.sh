#!/bin/sh
# A Nagios-style check of one Tobrix service (also for Icinga, or a systemd
# timer): exit 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN, with one line saying why.
#   check_tobrix.sh HOME APP CO BRANCH [WARN_MINUTES [CRIT_MINUTES]]
# HOME is the service's home folder (/var/lib/tobrix/<instance> for the unit).
# CRITICAL: the service should run but its process has ended, its last tick
# failed for a row, or a store database cannot be read. WARNING: the oldest
# waiting trigger is older than WARN_MINUTES (default 30), or triggers failed;
# CRITICAL as well when it is older than CRIT_MINUTES (default 120).
# Needs tobrix on PATH and python3 (for the JSON); reads only.
home=$1 app=$2 co=$3 branch=$4 warn=${5:-30} crit=${6:-120}
if [ -z "$branch" ]; then
    echo "UNKNOWN - usage: check_tobrix.sh HOME APP CO BRANCH [WARN_MINUTES [CRIT_MINUTES]]"
    exit 3
fi
json=$(tobrix status --no-shop --json --home "$home" -- "$app" "$co" "$branch" 2>&1)
status=$?
if [ "$status" -eq 2 ] || [ -z "$json" ]; then
    echo "UNKNOWN - tobrix status: $(echo "$json" | head -n 1)"
    exit 3
fi
printf '%s' "$json" | python3 -c '
import json, sys
warn, crit = int(sys.argv[1]) * 60, int(sys.argv[2]) * 60
try:
    s = json.load(sys.stdin)
except ValueError as e:
    print("UNKNOWN - the status is not JSON: %s" % e)
    sys.exit(3)
p = s.get("process", {})
worst, why = 0, []
def note(level, text):
    global worst
    worst = max(worst, level)
    why.append(text)
if p.get("state") in ("running", "starting") and p.get("alive") is False:
    note(2, "process %s ended without stopping" % p.get("pid"))
elif "error" in p:
    note(1, "no status recorded (%s)" % p["error"])
for r in s.get("services", []):
    name = "AppID %s" % r.get("appId")
    if "error" in r:
        note(2, "%s: %s" % (name, r["error"]))
        continue
    tick = r.get("lastTick") or {}
    if tick.get("result") == "failed":
        note(2, "%s: last tick failed: %s" % (name, (tick.get("error") or "")[:120]))
    age = r.get("oldestWaitingSeconds")
    if age is not None and age >= warn:
        note(2 if age >= crit else 1, "%s: oldest waiting trigger %d min old" % (name, age // 60))
    failed = r.get("triggers", {}).get("failed", 0)
    if failed:
        note(1, "%s: %d failed trigger(s) (tobrix requeue sends them again)" % (name, failed))
waiting = sum(r.get("triggers", {}).get("waiting", 0) for r in s.get("services", []))
label = ["OK", "WARNING", "CRITICAL"][worst]
print("%s - %s | waiting_triggers=%d" % (label, "; ".join(why) if why else "service %s, last tick ok" % p.get("state", "?"), waiting))
sys.exit(worst)
' "$warn" "$crit"
