// The simulated network the online tests run on: connections, reliable messages that arrive once
// and in order whatever is lost, unreliable ones lost, doubled and reordered about as often as
// asked, links that go down, connections that get no answer, and the bytes counted.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "toolkit/headless/sim_network.h"

namespace {

using headless::LinkConditions;
using headless::SimNetwork;

struct Pair {
  SimNetwork net{7};
  std::unique_ptr<tk::Transport> host = net.Machine("10.0.0.1");
  std::unique_ptr<tk::Transport> guest = net.Machine("10.0.0.2");
  // 0 means not yet known; Connect fails the test if either side is still 0.
  tk::PeerId host_side = 0;   // the guest, as the host knows it
  tk::PeerId guest_side = 0;  // the host, as the guest knows it

  // Connects the guest to the host, moving the clock until both know.
  void Connect() {
    uint16_t port = 0;
    std::string error;
    ASSERT_TRUE(host->Listen(5000, port, error)) << error;
    guest_side = guest->Connect("10.0.0.1", 5000, error);
    ASSERT_NE(guest_side, 0U) << error;
    // Runs for at most 2000 steps of 1 ms, stopping as soon as both the host has the guest's id
    // and the guest has seen Connected.
    for (uint64_t t = 0; t < 2'000'000 && (host_side == 0 || !guest_connected); t += 1000) {
      net.AdvanceTo(net.NowMicros() + 1000);
      tk::NetEvent e;
      while (host->Poll(e)) {
        if (e.type == tk::NetEvent::Type::Connected) host_side = e.peer;
      }
      while (guest->Poll(e)) {
        if (e.type == tk::NetEvent::Type::Connected) guest_connected = true;
      }
    }
    ASSERT_NE(host_side, 0U);
    ASSERT_TRUE(guest_connected);
  }
  // Everything the host receives while the clock runs on for `ms`.
  std::vector<std::string> HostReceives(uint64_t ms) {
    std::vector<std::string> got;
    for (uint64_t t = 0; t < ms; ++t) {
      net.AdvanceTo(net.NowMicros() + 1000);
      tk::NetEvent e;
      while (host->Poll(e)) {
        if (e.type == tk::NetEvent::Type::Received) got.push_back(e.data);
      }
    }
    return got;
  }
  bool guest_connected = false;
};

TEST(SimNetworkTest, ReliableMessagesArriveOnceAndInOrderThroughLoss) {
  Pair p;
  p.net.SetLink("10.0.0.2",
                {.delay_ms = 40, .jitter_ms = 30, .loss = 0.3, .reorder = 0.5, .duplicate = 0.5});
  p.Connect();
  for (int i = 0; i < 200; ++i) p.guest->Send(p.guest_side, std::to_string(i), true);
  const std::vector<std::string> got = p.HostReceives(5000);
  ASSERT_EQ(got.size(), 200U);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], std::to_string(i));
}

TEST(SimNetworkTest, UnreliableMessagesAreLostDoubledAndReorderedAboutAsAsked) {
  Pair p;
  p.net.SetLink("10.0.0.2",
                {.delay_ms = 20, .jitter_ms = 10, .loss = 0.1, .reorder = 0.1, .duplicate = 0.05});
  p.Connect();
  constexpr int kSent = 20000;
  for (int i = 0; i < kSent; ++i) {
    p.guest->Send(p.guest_side, std::to_string(i), false);
    // Moving the clock 1 ms every 20 sends spreads the 20000 messages over about 1000 ms.
    if (i % 20 == 0) p.net.AdvanceTo(p.net.NowMicros() + 1000);
  }
  const std::vector<std::string> got = p.HostReceives(2000);
  std::map<int, int> seen;
  int out_of_order = 0;
  int last = -1;
  for (const std::string& s : got) {
    const int i = std::stoi(s);
    // Only a number's first arrival is counted as out of order, when a larger number arrived
    // before it.
    if (++seen[i] == 1 && i < last) ++out_of_order;
    last = std::max(last, i);
  }
  // Lost is the share of numbers never seen; doubled is the share of seen numbers that arrived
  // more than once.
  const double lost = 1.0 - static_cast<double>(seen.size()) / kSent;
  int doubled = 0;
  for (const auto& [i, n] : seen) doubled += n > 1;
  EXPECT_NEAR(lost, 0.1, 0.02);
  EXPECT_NEAR(static_cast<double>(doubled) / static_cast<double>(seen.size()), 0.05, 0.015);
  EXPECT_GT(out_of_order, kSent / 50) << "some arrive after later ones";
}

TEST(SimNetworkTest, ALinkThatIsDownCarriesNothingUntilItIsUp) {
  Pair p;
  p.Connect();
  // While the link is down the message is dropped; an empty LinkConditions brings the link back
  // up.
  p.net.SetLink("10.0.0.2", {.down = true});
  p.guest->Send(p.guest_side, "lost", false);
  EXPECT_TRUE(p.HostReceives(500).empty());
  p.net.SetLink("10.0.0.2", {});
  p.guest->Send(p.guest_side, "through", false);
  EXPECT_EQ(p.HostReceives(50), std::vector<std::string>{"through"});
}

TEST(SimNetworkTest, AConnectionNobodyAnswersGivesUp) {
  SimNetwork net;
  auto guest = net.Machine("10.0.0.2");
  std::string error;
  const tk::PeerId peer = guest->Connect("10.0.0.9", 5000, error);
  ASSERT_NE(peer, 0U);
  // Past the connect timeout the unanswered connection ends with one Disconnected event for the
  // same peer.
  net.AdvanceTo(SimNetwork::kConnectTimeoutMicros + 1000);
  tk::NetEvent e;
  ASSERT_TRUE(guest->Poll(e));
  EXPECT_EQ(e.type, tk::NetEvent::Type::Disconnected);
  EXPECT_EQ(e.peer, peer);
}

TEST(SimNetworkTest, RoundTripsAndBytesAreCounted) {
  Pair p;
  p.net.SetLink("10.0.0.1", {.delay_ms = 10});
  p.net.SetLink("10.0.0.2", {.delay_ms = 65});
  p.Connect();
  // 150 ms is twice the sum of the two links' delays, 10 plus 65.
  EXPECT_EQ(p.guest->RoundTripMs(p.guest_side), 150U);
  const uint64_t before = p.guest->BytesSent();
  p.guest->Send(p.guest_side, std::string(100, 'x'), false);
  EXPECT_EQ(p.guest->BytesSent() - before, 100 + SimNetwork::kOverheadBytes);
  p.HostReceives(200);
  EXPECT_GE(p.host->BytesReceived(), 100 + SimNetwork::kOverheadBytes);
}

TEST(SimNetworkTest, ALeavingPeerIsToldToTheOther) {
  Pair p;
  p.Connect();
  // Destroying the guest's transport must reach the host as a Disconnected event within 100 ms.
  p.guest.reset();
  bool told = false;
  for (int t = 0; t < 100 && !told; ++t) {
    p.net.AdvanceTo(p.net.NowMicros() + 1000);
    tk::NetEvent e;
    while (p.host->Poll(e)) told |= e.type == tk::NetEvent::Type::Disconnected;
  }
  EXPECT_TRUE(told);
}

}  // namespace
