#!/usr/bin/env bash
# A host behind a home router asks it for the port, with no code and no relay: its lobby says
# where others join from the internet, a machine in another home joins at that address, and the
# two play a battle to the same result and the same replay. The router's lease is short here, so
# it is renewed during the battle; once the host leaves, the port is closed again. Without a
# router that opens ports the lobby says so, and a join at the router's address gets nowhere.
# Usage: router_port_test.sh TOOLS_FOLDER WAY, WAY being upnp, natpmp or none.
source "$(dirname "$0")/lab-lib.sh"
lab_enter "$@"
peer=$1/lab_peer
way=$2
[ -x "$peer" ] || lab_fail "no $peer: build the lab_peer target"

lab_internet
lab_stun
lab_home 1 upnp
lab_home 2 port-restricted
[ "$way" != none ] && lab_upnp 1 "$way"

# What the router forwards to the host now.
forwarded() { lab_in r1 nft list chain inet lab upnp_pre | grep -c "dnat ip to ${LAB_INNER[1]}:6667" || true; }

host_out=$LAB_DIR/host.out
lab_bg h1 "$host_out" "$peer" --host --seed 11 --lease 6 --deadline 100
host_pid=$LAB_PID
lab_wait_line "$host_out" '^hosting 6667$' 10 >/dev/null || lab_fail "the host did not take port 6667"

if [ "$way" = none ]; then
  said=$(lab_wait_line "$host_out" '^lobby: (No router|The router)' 15) ||
    lab_fail "the lobby did not say that no router opened the port"
  echo "$said"
  [[ $said == "lobby: No router answered"* ]] || lab_fail "the lobby said: $said"
  joiner_out=$LAB_DIR/joiner.out
  lab_in h2 "$peer" --join "${LAB_WAN[1]}" --deadline 20 >"$joiner_out" 2>&1 &&
    lab_fail "a join through a router that opened nothing went through"
  grep -E "^error: no answer from ${LAB_WAN[1]}:6667" "$joiner_out" ||
    lab_fail "the join failed otherwise: $(cat "$joiner_out")"
  kill "$host_pid"
  echo "without a router that opens ports, the lobby says so and nobody gets in"
  exit 0
fi

said=$(lab_wait_line "$host_out" '^lobby: (Others join|No router|The router)' 15) ||
  lab_fail "the lobby never said where others join"
echo "$said"
address=$(sed -nE 's/^lobby: Others join at ([0-9.]+:[0-9]+) from the internet\.$/\1/p' <<<"$said")
[ "$address" = "${LAB_WAN[1]}:6667" ] || lab_fail "the lobby said: $said"
[ "$(forwarded)" -eq 1 ] || lab_fail "the router forwards nothing to the host"

joiner_out=$LAB_DIR/joiner.out
lab_bg h2 "$joiner_out" "$peer" --join "$address" --seed 22 --deadline 90
joiner_pid=$LAB_PID
wait "$joiner_pid" || lab_fail "the joiner failed: $(cat "$joiner_out")"
wait "$host_pid" || lab_fail "the host failed: $(cat "$host_out")"
cat "$joiner_out"

for what in result frames digest replay; do
  mine=$(grep "^$what: " "$host_out") || lab_fail "the host printed no $what"
  theirs=$(grep "^$what: " "$joiner_out") || lab_fail "the joiner printed no $what"
  [ "$mine" = "$theirs" ] || lab_fail "the host has $mine, the joiner $theirs"
done
grep -qx "replay: none.*" "$host_out" && lab_fail "the host kept no replay"

# Asked once, then renewed every 3 s of the battle.
case $way in
  upnp) asked=$(grep -c "#AddPortMapping" "$LAB_DIR/miniupnpd-1.log") ;;
  natpmp) asked=$(grep -c "NAT-PMP port mapping request : 6667->" "$LAB_DIR/miniupnpd-1.log") ;;
esac
echo "the host asked its router for the port $asked times"
[ "$asked" -ge 2 ] || lab_fail "the lease was never renewed"
grep -qx left "$host_out" || lab_fail "the host did not leave"
[ "$(forwarded)" -eq 0 ] || lab_fail "the router still forwards the port after the host left"
echo "joined at the address the lobby showed, through $way; the port is closed again"
