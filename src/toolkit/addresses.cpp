/*
 * Walks the getifaddrs list, keeping interfaces that are up and carry an IPv4 address. It turns
 * each address into dotted text and sorts it into a loopback or an outside list without repeats.
 * It returns the outside ones followed by the loopback ones.
 */
#include "toolkit/addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace tk {

std::vector<std::string> MachineAddresses() {
  std::vector<std::string> outside, loopback;
  ifaddrs* list = nullptr;
  // A failed call yields an empty list and nothing to free.
  if (::getifaddrs(&list) != 0) return {};
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET ||
        (a->ifa_flags & IFF_UP) == 0) {
      continue;
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
    auto& into = (a->ifa_flags & IFF_LOOPBACK) != 0 ? loopback : outside;
    if (std::find(into.begin(), into.end(), text) == into.end()) into.emplace_back(text);
  }
  ::freeifaddrs(list);
  outside.insert(outside.end(), loopback.begin(), loopback.end());
  return outside;
}

}  // namespace tk
