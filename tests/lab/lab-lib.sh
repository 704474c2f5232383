# The network lab: an internet and homes behind routers of each kind, made of network namespaces
# inside a namespace of the test's own, so that nothing leaves the machine and nothing outlives
# the test. Source this file from a test script, then call lab_enter "$@" first.
#
#   lab_enter "$@"            runs the script again as root inside `unshare --net --mount --pid`
#                             with a private /run (exit 77, skipped, when not root)
#   lab_internet              the internet: a bridge that the services and homes hang from
#   lab_service NS ADDRESS... a namespace on the internet with these addresses (198.18.0.0/24)
#   lab_stun                  coturn on 198.18.0.2 and .3: STUN on both, TURN with shared-secret
#                             credentials (LAB_TURN_SECRET), relaying only to the lab's homes
#   lab_rendezvous COMMAND... starts the rendezvous service in its place on the internet,
#                             LAB_RENDEZVOUS (198.18.0.4); its output in rendezvous.log
#   lab_home N KIND           home N: its machine hN behind a router rN of KIND (below); sets
#                             LAB_WAN[N] (the home's address on the internet) and LAB_INNER[N]
#   lab_upnp N [WAYS]         miniupnpd on home N's router: UPnP-IGD and NAT-PMP, or WAYS
#                             ("upnp" or "natpmp") alone
#   lab_in NS COMMAND...      runs a command in a namespace
#   lab_bg NS LOG COMMAND...  starts one there in the background, its output in LOG; LAB_PID
#   lab_wait_line FILE REGEX [SECONDS]   waits for a line of FILE, prints it
#   lab_fail MESSAGE          says what failed, with the logs, and ends the test
#
# Router kinds:
#   none              no router: the machine sits on the internet itself
#   full-cone         one port for all destinations; anyone may send to it
#   address-restricted  one port for all destinations; those the machine sent to may answer
#                     from any port
#   port-restricted   one port for all destinations; only the very address and port sent to
#   symmetric         a new random port for each destination; only that destination answers
#   double            a provider's port-restricted NAT in front of a port-restricted one
#   upnp              port-restricted, and the router opens ports asked for (lab_upnp)
#
# Addresses: the internet 198.18.0.0/24 (services from .2, machines without a router from .40,
# routers' outer side from .100); home N's own network 198.19.N.0/24 (router .1, machine .2); a
# provider's network in front of home N 198.19.(100+N).0/24. Every router forgets a quiet UDP
# flow after 10 s, so missing keep-alives show.

LAB_TIMEOUT=${LAB_TIMEOUT:-240}  # seconds the whole lab may live
LAB_TURN_SECRET=${LAB_TURN_SECRET:-lab-secret}
LAB_STUN_A=198.18.0.2
LAB_STUN_B=198.18.0.3
LAB_RENDEZVOUS=198.18.0.4
LAB_DIR=""
LAB_PIDS=()
declare -gA LAB_WAN=()
declare -gA LAB_INNER=()

lab_fail() {
  echo "FAIL: $*" >&2
  if [ -n "$LAB_DIR" ]; then
    for log in "$LAB_DIR"/*.log; do
      [ -s "$log" ] || continue
      echo "--- $(basename "$log"):" >&2
      tail -n 40 "$log" >&2
    done
  fi
  exit 1
}

lab_enter() {
  if [ -z "${LAB_INSIDE:-}" ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "SKIP: the network lab needs root to make its namespaces"
      exit 77
    fi
    local tool
    for tool in unshare ip nft turnserver miniupnpd timeout ss; do
      command -v "$tool" >/dev/null || lab_fail "$tool is missing: run scripts/install-deps"
    done
    # A new process namespace too: when the script ends, pass or fail, the kernel ends every
    # process it started, daemons included.
    exec timeout --kill-after=5 "$LAB_TIMEOUT" unshare --net --mount --pid --fork --kill-child \
      --mount-proc env LAB_INSIDE=1 bash "$0" "$@"
  fi
  set -euo pipefail
  mount --make-rprivate /
  # ip netns keeps its namespaces under /run/netns; a private /run lets them vanish with us.
  mount -t tmpfs -o size=64m lab-run /run
  mkdir -p /run/netns
  # Logs and the daemons' files live there too.
  LAB_DIR=/run/lab
  mkdir -p "$LAB_DIR"
  trap lab_cleanup EXIT
  ip link set lo up
}

lab_cleanup() {
  local status=$?
  local pid
  for pid in "${LAB_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${LAB_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  exit $status
}

lab_in() {
  local ns=$1
  shift
  ip netns exec "$ns" "$@"
}

lab_bg() {
  local ns=$1 log=$2
  shift 2
  ip netns exec "$ns" "$@" >"$log" 2>&1 &
  LAB_PID=$!
  LAB_PIDS+=("$LAB_PID")
}

lab_wait_line() {
  local file=$1 pattern=$2 seconds=${3:-20}
  local deadline=$((SECONDS + seconds)) line
  while [ $SECONDS -lt $deadline ]; do
    if line=$(grep -E -m1 -- "$pattern" "$file" 2>/dev/null); then
      echo "$line"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# A namespace with its loopback up.
lab_ns() {
  ip netns add "$1"
  ip netns exec "$1" ip link set lo up
}

# A link from namespace A (as interface IF_A) to namespace B (as IF_B); B "bridge" hangs it from
# the internet's bridge instead.
lab_link() {
  local a=$1 if_a=$2 b=$3 if_b=$4
  local left="v$RANDOM$RANDOM" right="v$RANDOM$RANDOM"
  ip link add "$left" type veth peer name "$right"
  ip link set "$left" netns "$a"
  lab_in "$a" ip link set "$left" name "$if_a"
  lab_in "$a" ip link set "$if_a" up
  if [ "$b" = bridge ]; then
    ip link set "$right" netns inet
    lab_in inet ip link set "$right" master br0
    lab_in inet ip link set "$right" up
  else
    ip link set "$right" netns "$b"
    lab_in "$b" ip link set "$right" name "$if_b"
    lab_in "$b" ip link set "$if_b" up
  fi
}

lab_internet() {
  lab_ns inet
  lab_in inet ip link add br0 type bridge
  lab_in inet ip link set br0 up
}

lab_service() {
  local ns=$1 address
  shift
  lab_ns "$ns"
  lab_link "$ns" eth0 bridge -
  for address in "$@"; do lab_in "$ns" ip addr add "$address/24" dev eth0; done
}

# Waits until something in NS takes UDP PORT on ADDRESS.
lab_wait_udp() {
  local ns=$1 address=$2 port=$3 deadline=$((SECONDS + 10))
  while [ $SECONDS -lt $deadline ]; do
    lab_in "$ns" ss -Hlun "src $address:$port" | grep -q . && return 0
    sleep 0.1
  done
  lab_fail "nothing took UDP $address:$port in $ns"
}

lab_stun() {
  lab_service stun "$LAB_STUN_A" "$LAB_STUN_B"
  # Two listening addresses make it answer the classic STUN tests (a change of address or port
  # asked for); relaying goes to the homes' outer addresses only, at a bounded rate.
  lab_bg stun "$LAB_DIR/coturn.log" turnserver -n --no-cli --no-tls --no-dtls --no-tcp \
    --no-tcp-relay --listening-ip="$LAB_STUN_A" --listening-ip="$LAB_STUN_B" \
    --relay-ip="$LAB_STUN_A" --listening-port=3478 --min-port=49152 --max-port=49352 \
    --use-auth-secret --static-auth-secret="$LAB_TURN_SECRET" --realm=lab.veltrach \
    --denied-peer-ip=0.0.0.0-255.255.255.255 --allowed-peer-ip=198.18.0.40-198.18.0.254 \
    --max-bps=262144 --bps-capacity=2097152 --total-quota=64 --user-quota=8 \
    --userdb="$LAB_DIR/turndb" --pidfile="$LAB_DIR/coturn.pid" --log-file=stdout \
    --simple-log --no-software-attribute
  lab_wait_udp stun "$LAB_STUN_A" 3478
  lab_wait_udp stun "$LAB_STUN_B" 3478
}

lab_rendezvous() {
  lab_service rendezvous "$LAB_RENDEZVOUS"
  lab_bg rendezvous "$LAB_DIR/rendezvous.log" "$@"
}

# The NAT and filter of a router of KIND between its "lan" and "wan" interfaces.
lab_router_rules() {
  local ns=$1 kind=$2 wan=$3 inner=$4
  local forward="ct state established,related accept; iifname \"lan\" accept"
  local nat
  case $kind in
    full-cone)
      nat="chain pre { type nat hook prerouting priority -100; iifname \"wan\" ip daddr $wan dnat ip to $inner; }
           chain post { type nat hook postrouting priority 100; oifname \"wan\" snat ip to $wan; }"
      forward="accept" ;;
    address-restricted)
      # Whoever the machine sent to may answer from any port, for as long as a flow would live.
      nat="set contacted { type ipv4_addr; flags timeout; timeout 10s; }
           chain remember { type filter hook forward priority -10; iifname \"lan\" update @contacted { ip daddr }; }
           chain pre { type nat hook prerouting priority -100; iifname \"wan\" ip saddr @contacted ip daddr $wan dnat ip to $inner; }
           chain post { type nat hook postrouting priority 100; oifname \"wan\" snat ip to $wan; }"
      forward="$forward; iifname \"wan\" ip saddr @contacted ip daddr $inner accept" ;;
    port-restricted | upnp)
      nat="chain post { type nat hook postrouting priority 100; oifname \"wan\" masquerade; }" ;;
    symmetric)
      nat="chain post { type nat hook postrouting priority 100; oifname \"wan\" masquerade random,fully-random; }" ;;
    *) lab_fail "no router kind $kind" ;;
  esac
  lab_in "$ns" nft -f - <<EOF || lab_fail "the $kind router's rules were refused"
table inet lab {
  $nat
  chain forward { type filter hook forward priority 0; policy drop; $forward; }
}
EOF
  lab_in "$ns" sysctl -qw net.ipv4.ip_forward=1
  lab_in "$ns" sysctl -qw net.netfilter.nf_conntrack_udp_timeout=10 \
    net.netfilter.nf_conntrack_udp_timeout_stream=10
}

# A router NS of KIND between OUTER ("bridge", or the namespace in front of it), where its address
# is WAN and its way on is GATEWAY (none on the internet itself), and its own network, where the
# machine INNER is.
lab_router() {
  local ns=$1 kind=$2 outer=$3 wan=$4 gateway=$5 inner=$6
  lab_ns "$ns"
  if [ "$outer" = bridge ]; then
    lab_link "$ns" wan bridge -
  else
    lab_link "$ns" wan "$outer" lan
  fi
  lab_in "$ns" ip addr add "$wan/24" dev wan
  [ -n "$gateway" ] && lab_in "$ns" ip route add default via "$gateway"
  lab_router_rules "$ns" "$kind" "$wan" "$inner"
}

lab_home() {
  local n=$1 kind=$2
  local machine="h$n" router="r$n"
  if [ "$kind" = none ]; then
    lab_service "$machine" "198.18.0.$((40 + n))"
    LAB_WAN[$n]="198.18.0.$((40 + n))"
    LAB_INNER[$n]="198.18.0.$((40 + n))"
    return
  fi
  local inner="198.19.$n.2" wan="198.18.0.$((100 + n))"
  if [ "$kind" = double ]; then
    # The provider's router: its own network in front of the home's router.
    local provider="p$n" middle="198.19.$((100 + n))"
    lab_ns "$provider"
    lab_link "$provider" wan bridge -
    lab_in "$provider" ip addr add "$wan/24" dev wan
    lab_router "$router" port-restricted "$provider" "$middle.2" "$middle.1" "$inner"
    lab_in "$provider" ip addr add "$middle.1/24" dev lan
    lab_router_rules "$provider" port-restricted "$wan" "$middle.2"
  else
    lab_router "$router" "$kind" bridge "$wan" "" "$inner"
  fi
  lab_ns "$machine"
  lab_link "$machine" eth0 "$router" lan
  lab_in "$router" ip addr add "198.19.$n.1/24" dev lan
  lab_in "$machine" ip addr add "$inner/24" dev eth0
  lab_in "$machine" ip route add default via "198.19.$n.1"
  LAB_WAN[$n]=$wan
  LAB_INNER[$n]=$inner
}

lab_upnp() {
  local n=$1 router="r$1" ways=${2:-upnp,natpmp}
  local upnp=no natpmp=no
  case $ways in *upnp*) upnp=yes ;; esac
  case $ways in *natpmp*) natpmp=yes ;; esac
  cat >"$LAB_DIR/miniupnpd-$n.conf" <<EOF
ext_ifname=wan
listening_ip=lan
http_port=0
enable_natpmp=$natpmp
enable_upnp=$upnp
secure_mode=yes
system_uptime=yes
uuid=00000000-0000-4000-8000-0000000000$(printf %02d "$n")
# The lab's internet uses addresses kept for tests, which miniupnpd takes for private ones; STUN
# tells it that nothing stands in front of the router.
ext_perform_stun=yes
ext_stun_host=$LAB_STUN_A
ext_stun_port=3478
upnp_table_name=lab
upnp_nat_table_name=lab
upnp_forward_chain=upnp_forward
upnp_nat_chain=upnp_pre
upnp_nat_postrouting_chain=upnp_post
min_lifetime=1
max_lifetime=3600
allow 1024-65535 198.19.$n.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
EOF
  # Its chains, reached from the router's own.
  lab_in "$router" nft -f - <<EOF || lab_fail "miniupnpd's chains were refused"
table inet lab {
  chain upnp_forward { }
  chain upnp_pre { }
  chain upnp_post { }
  chain upnp_hook_pre { type nat hook prerouting priority -100; jump upnp_pre; }
  chain upnp_hook_post { type nat hook postrouting priority 90; jump upnp_post; }
}
EOF
  lab_in "$router" nft insert rule inet lab forward jump upnp_forward
  lab_bg "$router" "$LAB_DIR/miniupnpd-$n.log" miniupnpd -d -f "$LAB_DIR/miniupnpd-$n.conf" \
    -P "$LAB_DIR/miniupnpd-$n.pid"
  if [ "$natpmp" = yes ]; then
    lab_wait_udp "$router" "198.19.$n.1" 5351
  else
    lab_wait_line "$LAB_DIR/miniupnpd-$n.log" "HTTP listening on port" >/dev/null ||
      lab_fail "miniupnpd did not start on home $n's router"
  fi
}
