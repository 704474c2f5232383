#!/usr/bin/env bash
# The lab's own check: each kind of router lets through exactly what it should, so that the
# tests built on the lab test the game and not a mis-built router. From behind each router a
# probe asks a server on the internet, which answers from the address probed, from another port
# of it, from another address, and once more 12 s later (after the routers' 10 s of UDP memory);
# a second destination tells whether the router keeps the machine's port for it.
# Usage: routers_test.sh TOOLS_FOLDER (where udp_probe is built).
source "$(dirname "$0")/lab-lib.sh"
lab_enter "$@"
probe=$1/udp_probe
[ -x "$probe" ] || lab_fail "no $probe: build the udp_probe target"

# kind: the answers from the same address, another port, another address; the second
# destination's port; the late answer.
declare -A expected=(
  [none]="yes yes yes same yes"
  [full-cone]="yes yes yes same yes"
  [address-restricted]="yes yes no same no"
  [port-restricted]="yes no no same no"
  [symmetric]="yes no no changed no"
  [double]="yes no no same no"
  [upnp]="yes no no same no"
)
kinds=(none full-cone address-restricted port-restricted symmetric double upnp)

lab_internet
lab_stun
lab_service probe 198.18.0.20 198.18.0.21
lab_bg probe "$LAB_DIR/probe.log" "$probe" serve 60 12000 198.18.0.20 198.18.0.21 4000 4001
lab_wait_udp probe 198.18.0.21 4001
n=0
for kind in "${kinds[@]}"; do
  n=$((n + 1))
  lab_home "$n" "$kind"
  [ "$kind" = upnp ] && lab_upnp "$n"
done

# All at once: each waits for its late answer.
n=0
asks=()
for kind in "${kinds[@]}"; do
  n=$((n + 1))
  lab_bg "h$n" "$LAB_DIR/ask-$kind.out" "$probe" ask 198.18.0.20 198.18.0.21 4000 12000
  asks+=("$LAB_PID")
done
for pid in "${asks[@]}"; do wait "$pid" || lab_fail "a probe failed"; done

failures=0
n=0
for kind in "${kinds[@]}"; do
  n=$((n + 1))
  out="$LAB_DIR/ask-$kind.out"
  got="$(awk '$1 != "mapped" { printf "%s%s", sep, $2; sep=" " }' "$out")"
  mapped=$(awk '$1 == "mapped" { print $2 }' "$out")
  # The server saw the home's own address on the internet.
  if [ "${mapped%:*}" != "${LAB_WAN[$n]}" ]; then
    echo "$kind: seen from $mapped, not from ${LAB_WAN[$n]}"
    failures=$((failures + 1))
  fi
  if [ "$got" = "${expected[$kind]}" ]; then
    printf '%-20s %s\n' "$kind" "$got"
  else
    printf '%-20s %s, expected %s\n' "$kind" "$got" "${expected[$kind]}"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || lab_fail "$failures router kinds behave otherwise"
echo "every router kind lets through what it should"
