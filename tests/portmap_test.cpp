// What a router's own address says about where it stands: on the internet, or behind another
// router (a provider's), where a port it opens is still closed to everyone outside.
#include "toolkit/portmap.h"

#include <gtest/gtest.h>

namespace {

TEST(PortMapTest, ARouterWithAPrivateOrSharedAddressStandsBehindAnother) {
  const struct {
    const char* address;
    bool behind;
  } cases[] = {
      {"10.1.2.3", true},        {"172.16.0.1", true},      {"172.31.255.254", true},
      {"172.32.0.1", false},     {"192.168.1.1", true},     {"100.64.0.1", true},
      {"100.127.255.255", true}, {"100.128.0.1", false},    {"169.254.3.4", true},
      {"0.0.0.0", true},         {"203.0.113.7", false},    {"8.8.8.8", false},
      {"198.18.0.101", false},   {"not an address", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(tk::BehindAnotherRouter(c.address), c.behind);
    tk::PortMapping m;
    m.state = tk::PortMapping::State::Mapped;
    m.address = c.address;
    m.port = 6667;
    EXPECT_EQ(tk::RefuseBehindAnotherRouter(m), c.behind);
    EXPECT_EQ(m.state, c.behind ? tk::PortMapping::State::Refused : tk::PortMapping::State::Mapped);
  }
}

}  // namespace
