/*
 * Recognises a router whose own address is private, shared or unassigned, and turns a mapping on
 * such a router into a refusal naming that address.
 */
#include "toolkit/portmap.h"

#include <arpa/inet.h>

namespace tk {

bool BehindAnotherRouter(const std::string& address) {
  in_addr parsed{};
  // Text that is not a dotted IPv4 address, such as IPv6, counts as not behind another router.
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return false;
  const uint32_t a = ntohl(parsed.s_addr);
  const auto in = [a](uint32_t net, int bits) {
    return (a >> (32 - bits)) == (net >> (32 - bits));
  };
  return in(0x0A000000, 8) ||   // 10.0.0.0/8
         in(0xAC100000, 12) ||  // 172.16.0.0/12
         in(0xC0A80000, 16) ||  // 192.168.0.0/16
         in(0x64400000, 10) ||  // 100.64.0.0/10, the providers' shared space
         in(0xA9FE0000, 16) ||  // 169.254.0.0/16, an address nobody gave
         in(0x00000000, 8);     // 0.0.0.0/8: none at all
}

bool RefuseBehindAnotherRouter(PortMapping& mapping) {
  if (mapping.state != PortMapping::State::Mapped || !BehindAnotherRouter(mapping.address)) {
    return false;
  }
  // A fresh mapping, so the old address, port and how are cleared.
  PortMapping refused;
  refused.state = PortMapping::State::Refused;
  refused.why = "the router's own address " + mapping.address +
                " is not on the internet: another router stands in front of it";
  mapping = refused;
  return true;
}

}  // namespace tk
