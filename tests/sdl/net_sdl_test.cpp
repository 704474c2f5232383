// The real backend's network transport on real sockets, on 127.0.0.1 only: listening on a free
// port, connecting, reliable messages once and in order, unreliable ones, round trips, the end
// of a connection told to the other side, a host with seven clients, a connection nobody
// answers, a flood of connection attempts, a machine with no network; and the same transport
// through the fault proxy, across delay, loss, reordering and duplication. Every wait is bounded
// in time and every loop in packets.
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/case_name.h"
#include "support/udp_proxy.h"
#include "toolkit/net.h"

namespace {

using testing_support::PrintTo;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Type = tk::NetEvent::Type;

// One machine's transport and everything it has told so far.
struct Machine {
  std::unique_ptr<tk::Transport> net;
  std::vector<tk::NetEvent> events;

  explicit Machine(std::unique_ptr<tk::Transport> transport) : net(std::move(transport)) {}

  void Poll() {
    tk::NetEvent e;
    while (net != nullptr && net->Poll(e)) events.push_back(std::move(e));
  }
  int Count(Type type, tk::PeerId peer = 0) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const auto& e) {
      return e.type == type && (peer == 0 || e.peer == peer);
    }));
  }
  // The peers that connected, in the order they did.
  std::vector<tk::PeerId> Connected() const {
    std::vector<tk::PeerId> peers;
    for (const auto& e : events) {
      if (e.type == Type::Connected) peers.push_back(e.peer);
    }
    return peers;
  }
  std::vector<std::string> Received(tk::PeerId peer) const {
    std::vector<std::string> got;
    for (const auto& e : events) {
      if (e.type == Type::Received && e.peer == peer) got.push_back(e.data);
    }
    return got;
  }
};

std::unique_ptr<Machine> NewMachine() {
  std::string error;
  auto transport = tk::platform::CreateTransport(error);
  EXPECT_NE(transport, nullptr) << error;
  return std::make_unique<Machine>(std::move(transport));
}

// Machines on this computer's loopback, and the proxy when a test puts one between them.
struct Loopback {
  std::vector<std::unique_ptr<Machine>> machines;
  test_net::UdpProxy* proxy = nullptr;

  Machine& Add() { return *machines.emplace_back(NewMachine()); }

  // Polls every machine (and pumps the proxy) until `done` says so or `limit` passes; whether
  // it was done.
  bool RunUntil(Clock::duration limit, const std::function<bool()>& done) {
    const auto end = Clock::now() + limit;
    while (true) {
      for (auto& m : machines) m->Poll();
      if (done()) return true;
      if (Clock::now() >= end) return false;
      if (proxy != nullptr) {
        proxy->PumpFor(1);
      } else {
        std::this_thread::sleep_for(milliseconds(1));
      }
    }
  }
  void RunFor(Clock::duration time) {
    RunUntil(time, [] { return false; });
  }
};

// A host listening on a free port, and its clients connected to it (through the proxy when
// there is one). host_side[i] is client i as the host numbers it; client_side[i] the host as
// client i numbers it.
struct Session : Loopback {
  Machine* host = nullptr;
  std::vector<Machine*> clients;
  std::vector<tk::PeerId> host_side;
  std::vector<tk::PeerId> client_side;
  uint16_t port = 0;

  void Open(int client_count, Clock::duration limit = std::chrono::seconds(3)) {
    host = &Add();
    std::string error;
    ASSERT_TRUE(host->net->Listen(0, port, error)) << error;
    ASSERT_NE(port, 0);
    // The host's port is only known once it listens, so the proxy starts after it.
    if (proxy != nullptr) {
      ASSERT_TRUE(proxy->Start(port, error)) << error;
    }
    const uint16_t to = proxy != nullptr ? proxy->Port() : port;
    for (int i = 0; i < client_count; ++i) {
      clients.push_back(&Add());
      client_side.push_back(clients.back()->net->Connect("127.0.0.1", to, error));
      ASSERT_NE(client_side.back(), 0U) << error;
    }
    ASSERT_TRUE(RunUntil(limit, [&] {
      if (static_cast<int>(host->Connected().size()) < client_count) return false;
      for (int i = 0; i < client_count; ++i) {
        if (clients[i]->Count(Type::Connected, client_side[i]) != 1) return false;
      }
      return true;
    })) << "not every client connected in time";
    // The host learns of each client by its first message.
    for (int i = 0; i < client_count; ++i) {
      clients[i]->net->Send(client_side[i], "client " + std::to_string(i), true);
    }
    std::map<std::string, tk::PeerId> by_name;
    ASSERT_TRUE(RunUntil(limit, [&] {
      for (tk::PeerId peer : host->Connected()) {
        for (const std::string& s : host->Received(peer)) by_name[s] = peer;
      }
      return static_cast<int>(by_name.size()) == client_count;
    }));
    for (int i = 0; i < client_count; ++i) {
      host_side.push_back(by_name["client " + std::to_string(i)]);
    }
    host->events.clear();
    for (Machine* c : clients) c->events.clear();
  }
};

// Messages numbered from 0, some of them larger than one datagram, so that ENet must cut them
// into pieces and put them together again.
std::string Message(int i) {
  std::string s = std::to_string(i) + ":";
  s.resize(i % 50 == 7 ? 4000 : 20 + i % 30, static_cast<char>('a' + i % 26));
  return s;
}

TEST(EnetTransportTest, ListensOnAFreePortThatNoOneElseCanTake) {
  Loopback net;
  Machine& host = net.Add();
  uint16_t port = 0;
  std::string error;
  ASSERT_TRUE(host.net->Listen(0, port, error)) << error;
  EXPECT_NE(port, 0);

  uint16_t again = 0;
  EXPECT_FALSE(host.net->Listen(0, again, error));
  EXPECT_EQ(error, "already taking connections on port " + std::to_string(port));

  Machine& other = net.Add();
  error.clear();
  EXPECT_FALSE(other.net->Listen(port, again, error));
  EXPECT_EQ(error, "port " + std::to_string(port) + " cannot be had: Address already in use");

  // A name works as well as numbers.
  const tk::PeerId peer = other.net->Connect("localhost", port, error);
  ASSERT_NE(peer, 0U) << error;
  EXPECT_TRUE(net.RunUntil(std::chrono::seconds(3), [&] {
    return host.Count(Type::Connected) == 1 && other.Count(Type::Connected, peer) == 1;
  }));
  EXPECT_EQ(other.net->Connect("", port, error), 0U);
  EXPECT_EQ(error, "no address");
  EXPECT_FALSE(other.net->Listen(0, again, error));
  EXPECT_EQ(error, "connections cannot be taken once this machine has started one of its own");
}

TEST(EnetTransportTest, ReliableMessagesArriveOnceAndInOrderBothWays) {
  Session s;
  s.Open(1);
  constexpr int kCount = 300;
  for (int i = 0; i < kCount; ++i) {
    s.clients[0]->net->Send(s.client_side[0], Message(i), true);
    s.host->net->Send(s.host_side[0], Message(kCount - i), true);
  }
  ASSERT_TRUE(s.RunUntil(std::chrono::seconds(5), [&] {
    return s.host->Count(Type::Received) >= kCount && s.clients[0]->Count(Type::Received) >= kCount;
  }));
  s.RunFor(milliseconds(50));  // nothing more may follow
  const auto to_host = s.host->Received(s.host_side[0]);
  const auto to_client = s.clients[0]->Received(s.client_side[0]);
  ASSERT_EQ(to_host.size(), size_t{kCount});
  ASSERT_EQ(to_client.size(), size_t{kCount});
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(to_host[i], Message(i)) << i;
    EXPECT_EQ(to_client[i], Message(kCount - i)) << i;
  }
}

TEST(EnetTransportTest, UnreliableMessagesArriveOnLoopback) {
  Session s;
  s.Open(1);
  constexpr int kCount = 200;
  // In bursts, as a game sends them frame by frame.
  std::set<std::string> sent;
  for (int i = 0; i < kCount; ++i) {
    const std::string m = std::to_string(i) + std::string(20 + i % 30, 'u');
    s.clients[0]->net->Send(s.client_side[0], m, false);
    sent.insert(m);
    if (i % 20 == 19) s.RunFor(milliseconds(2));
  }
  ASSERT_TRUE(
      s.RunUntil(std::chrono::seconds(3), [&] { return s.host->Count(Type::Received) >= kCount; }));
  s.RunFor(milliseconds(20));  // nothing more may follow
  const auto got = s.host->Received(s.host_side[0]);
  EXPECT_EQ(got.size(), size_t{kCount});
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), sent);
}

TEST(EnetTransportTest, RoundTripsAndBytesAreMeasured) {
  Session s;
  s.Open(1);
  // A few exchanges, so that ENet has timed some round trips.
  for (int i = 0; i < 20; ++i) {
    s.clients[0]->net->Send(s.client_side[0], std::string(100, 'x'), true);
    s.RunFor(milliseconds(5));
  }
  const uint32_t rtt = s.clients[0]->net->RoundTripMs(s.client_side[0]);
  EXPECT_GE(rtt, 1U);
  EXPECT_LT(rtt, 50U) << "on loopback";
  EXPECT_EQ(s.clients[0]->net->RoundTripMs(s.client_side[0] + 100), 0U) << "no such peer";
  // Each 100-byte message went out with its headers, and came in the same way.
  EXPECT_GT(s.clients[0]->net->BytesSent(), 20U * (100 + 28));
  EXPECT_GT(s.host->net->BytesReceived(), 20U * (100 + 28));
  EXPECT_LT(s.clients[0]->net->BytesSent(), 20U * (100 + 28) + 4000U) << "little else";
}

// A message longer than any the game sends goes neither way: the transport does not send one,
// and takes none from a stranger's own ENet, which would otherwise have the host set aside what
// its first piece claims and pass the whole on.
TEST(EnetTransportTest, AMessageLongerThanTheLimitGoesNeitherWay) {
  Session s;
  s.Open(1);
  const std::string too_long(tk::kMaxMessageBytes + 1, 'L');
  s.clients[0]->net->Send(s.client_side[0], too_long, true);
  s.clients[0]->net->Send(s.client_side[0], "after it", true);

  ENetHost* stranger = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_NE(stranger, nullptr);
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = s.port;
  ENetPeer* peer = enet_host_connect(stranger, &to, 2, 0);
  ASSERT_NE(peer, nullptr);
  bool connected = false;
  const auto run_until = [&](Clock::duration limit, const std::function<bool()>& done) {
    return s.RunUntil(limit, [&] {
      ENetEvent e;
      for (int n = 0; n < 100 && enet_host_service(stranger, &e, 0) > 0; ++n) {
        if (e.type == ENET_EVENT_TYPE_CONNECT) connected = true;
        if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
      }
      return done();
    });
  };
  ASSERT_TRUE(run_until(std::chrono::seconds(3), [&] { return connected; }));
  enet_peer_send(peer, 0,
                 enet_packet_create(too_long.data(), too_long.size(), ENET_PACKET_FLAG_RELIABLE));
  // Unsequenced on the other channel, so that it is not held behind the one refused.
  enet_peer_send(peer, 1, enet_packet_create("stranger", 8, ENET_PACKET_FLAG_UNSEQUENCED));
  const auto received = [&](const std::string& text) {
    return std::count_if(s.host->events.begin(), s.host->events.end(),
                         [&](const auto& e) { return e.type == Type::Received && e.data == text; });
  };
  ASSERT_TRUE(run_until(std::chrono::seconds(3),
                        [&] { return received("after it") == 1 && received("stranger") == 1; }));
  // The stranger's long message, were it taken, comes within a few round trips on loopback.
  const bool took_one = run_until(std::chrono::seconds(1), [&] { return received(too_long) > 0; });
  EXPECT_FALSE(took_one);
  EXPECT_EQ(received(too_long), 0) << "from the transport itself or from the stranger";
  enet_host_destroy(stranger);
}

// How a connection ends: the one side lets the other go, or closes its transport altogether.
struct EndCase {
  const char* name;
  bool close_transport;
};

class EnetEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EnetEndTest, TheOtherSideIsToldAndNothingMoreCrosses) {
  Session s;
  s.Open(2);
  // What was sent before the end still arrives.
  s.clients[0]->net->Send(s.client_side[0], "last words", true);
  if (GetParam().close_transport) {
    s.clients[0]->net.reset();
  } else {
    s.clients[0]->net->Disconnect(s.client_side[0]);
  }
  ASSERT_TRUE(s.RunUntil(std::chrono::seconds(3),
                         [&] { return s.host->Count(Type::Disconnected, s.host_side[0]) == 1; }));
  if (!GetParam().close_transport) {
    EXPECT_EQ(s.host->Received(s.host_side[0]), std::vector<std::string>{"last words"});
    s.clients[0]->net->Send(s.client_side[0], "after the end", true);
    EXPECT_EQ(s.clients[0]->net->RoundTripMs(s.client_side[0]), 0U);
  }
  s.host->net->Send(s.host_side[0], "after the end", true);
  s.RunFor(milliseconds(100));
  EXPECT_EQ(s.host->Count(Type::Disconnected), 1) << "the other client stays";
  EXPECT_EQ(s.host->Received(s.host_side[0]).size(), GetParam().close_transport ? 0U : 1U);
  if (!GetParam().close_transport) {
    EXPECT_TRUE(s.clients[0]->events.empty()) << "no event follows a Disconnect";
  }
  s.clients[1]->net->Send(s.client_side[1], "still here", true);
  EXPECT_TRUE(s.RunUntil(std::chrono::seconds(2),
                         [&] { return s.host->Received(s.host_side[1]).size() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Ends, EnetEndTest,
                         ::testing::Values(EndCase{"Disconnect", false},
                                           EndCase{"TransportClosed", true}),
                         testing_support::CaseName());

// A machine leaving a game says goodbye and closes its transport at once, while the others go on
// polling as they do in a game. The goodbye must reach them, not only the end of the connection:
// ENet at the other end drops what it has not yet handed over when the end arrives with it.
TEST(EnetTransportTest, TheLastWordsBeforeTheTransportClosesReachASideThatPolls) {
  Session s;
  s.Open(1);
  // The host polls on a thread of its own while the client closes; nothing else touches it.
  std::thread host([&] {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end && s.host->Count(Type::Disconnected, s.host_side[0]) == 0) {
      s.host->Poll();
      std::this_thread::sleep_for(milliseconds(1));
    }
  });
  s.clients[0]->net->Send(s.client_side[0], "last words", true);
  s.clients[0]->net.reset();
  host.join();
  EXPECT_EQ(s.host->Count(Type::Disconnected, s.host_side[0]), 1);
  EXPECT_EQ(s.host->Received(s.host_side[0]), std::vector<std::string>{"last words"});
}

TEST(EnetTransportTest, NothingMoreIsToldOfAPeerOnceItIsLetGo) {
  Session s;
  s.Open(2);
  for (int i = 0; i < 50; ++i) s.clients[0]->net->Send(s.client_side[0], Message(i), i % 2 == 0);
  // The host lets the client go in the middle of its messages, some perhaps already taken in.
  tk::NetEvent e;
  const auto end = Clock::now() + std::chrono::seconds(2);
  while (!(s.host->net->Poll(e) && e.type == Type::Received) && Clock::now() < end) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  ASSERT_EQ(e.type, Type::Received);
  ASSERT_EQ(e.peer, s.host_side[0]);
  s.host->net->Disconnect(s.host_side[0]);
  s.clients[1]->net->Send(s.client_side[1], "still here", true);
  ASSERT_TRUE(s.RunUntil(std::chrono::seconds(3), [&] {
    return s.clients[0]->Count(Type::Disconnected, s.client_side[0]) == 1 &&
           s.host->Received(s.host_side[1]).size() == 1;
  })) << "the client is told";
  s.clients[0]->net->Send(s.client_side[0], "after the end", true);
  s.RunFor(milliseconds(50));
  for (const tk::NetEvent& after : s.host->events) EXPECT_NE(after.peer, s.host_side[0]);
}

TEST(EnetTransportTest, AHostTakesSevenClientsAtOnce) {
  Session s;
  s.Open(7);
  EXPECT_EQ(std::set<tk::PeerId>(s.host_side.begin(), s.host_side.end()).size(), 7U);
  // Each hears from the host what was meant for it alone, and the host from each.
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 7; ++i) {
      s.host->net->Send(s.host_side[i], "to " + std::to_string(i), round % 2 == 0);
      s.clients[i]->net->Send(s.client_side[i], "from " + std::to_string(i), true);
    }
    s.RunFor(milliseconds(2));
  }
  ASSERT_TRUE(s.RunUntil(std::chrono::seconds(3), [&] {
    if (s.host->Count(Type::Received) < 7 * 20) return false;
    for (Machine* c : s.clients) {
      if (c->Count(Type::Received) < 20) return false;
    }
    return true;
  }));
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(s.host->Received(s.host_side[i]),
              std::vector<std::string>(20, "from " + std::to_string(i)));
    EXPECT_EQ(s.clients[i]->Received(s.client_side[i]),
              std::vector<std::string>(20, "to " + std::to_string(i)));
  }
}

TEST(EnetTransportTest, AConnectionNobodyAnswersGivesUpWithinFiveSeconds) {
  // A port that is taken but never read: the datagrams go nowhere, and nothing says so.
  const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);

  Loopback net;
  Machine& guest = net.Add();
  std::string error;
  const auto start = Clock::now();
  const tk::PeerId peer = guest.net->Connect("127.0.0.1", ntohs(address.sin_port), error);
  ASSERT_NE(peer, 0U) << error;
  ASSERT_TRUE(net.RunUntil(std::chrono::seconds(8),
                           [&] { return guest.Count(Type::Disconnected, peer) == 1; }));
  const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
  ::close(silent);
  EXPECT_LE(waited, 5000) << "the lobby says within 10 s that a join got no answer";
  EXPECT_GE(waited, 3000) << "a lost datagram or two must not end an attempt";
  EXPECT_EQ(guest.Count(Type::Connected), 0);
  EXPECT_EQ(guest.net->RoundTripMs(peer), 0U);
}

// The bytes the program's heap holds.
size_t HeapInUse() {
  return mallinfo2().uordblks;
}

TEST(EnetTransportTest, AFloodOfConnectionsPastTheLimitIsRefusedAndCostsNoMemory) {
  Session s;
  s.Open(7);
  // More machines try to join than the host has places for.
  constexpr int kMore = 15;
  std::vector<Machine*> more;
  std::vector<tk::PeerId> attempts;
  std::string error;
  for (int i = 0; i < kMore; ++i) {
    more.push_back(&s.Add());
    attempts.push_back(more.back()->net->Connect("127.0.0.1", s.port, error));
    ASSERT_NE(attempts.back(), 0U) << error;
  }
  ASSERT_TRUE(s.RunUntil(std::chrono::seconds(6), [&] {
    for (int i = 0; i < kMore; ++i) {
      if (more[i]->events.empty()) return false;
    }
    return true;
  })) << "every attempt went through or gave up";
  int admitted = 0;
  for (int i = 0; i < kMore; ++i) admitted += more[i]->Count(Type::Connected, attempts[i]);
  EXPECT_GE(admitted, 1) << "a few places are spare";
  EXPECT_LE(7 + admitted, 16) << "the places are few";
  EXPECT_EQ(kMore - admitted, [&] {
    int refused = 0;
    for (int i = 0; i < kMore; ++i) refused += more[i]->Count(Type::Disconnected, attempts[i]);
    return refused;
  }());
  EXPECT_EQ(static_cast<int>(s.host->Connected().size()), admitted);

  // Waves of strangers knocking on a full host: each wave comes, knocks, and goes. Whatever the
  // host kept for them would add up wave after wave.
  const auto wave = [&] {
    Loopback strangers;
    for (int i = 0; i < 40; ++i) {
      strangers.Add().net->Connect("127.0.0.1", s.port, error);
    }
    for (int i = 0; i < 20; ++i) {
      s.RunFor(milliseconds(1));
      strangers.RunFor(milliseconds(1));
    }
  };
  wave();
  const size_t before = HeapInUse();
  for (int i = 0; i < 25; ++i) wave();
  const size_t after = HeapInUse();
  EXPECT_LT(after, before + 64 * 1024) << "1,000 refused attempts later";
  EXPECT_EQ(static_cast<int>(s.host->Connected().size()), admitted) << "none got in";

  // The host still serves the machines it took.
  for (int i = 0; i < 7; ++i) s.clients[i]->net->Send(s.client_side[i], "still here", true);
  EXPECT_TRUE(
      s.RunUntil(std::chrono::seconds(2), [&] { return s.host->Count(Type::Received) == 7; }));
}

TEST(EnetTransportTest, AMachineWithoutANetworkGetsNoTransportAndTheReason) {
  // A network namespace of its own has a loopback that is down and nothing else.
  if (std::system("unshare --user --net true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "this machine does not let a test make a network namespace";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) std::_Exit(2);
        std::string error;
        const bool none = tk::platform::CreateTransport(error) == nullptr;
        std::fprintf(stderr, "%s: %s\n", none ? "none" : "a transport", error.c_str());
        std::_Exit(none ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "none: no network: nothing can be sent: Network is unreachable");
}

// Through the fault proxy: the transport over a bad network.
TEST(EnetTransportFaultsTest, ReliableMessagesArriveOnceAndInOrderThroughDelayAndLoss) {
  Session s;
  test_net::UdpProxy proxy(19);
  const test_net::Impairment bad{.delay_ms = 50, .loss = 0.1};
  proxy.SetToServer(bad);
  proxy.SetToClients(bad);
  s.proxy = &proxy;
  s.Open(1, std::chrono::seconds(5));
  Machine& host = *s.host;
  Machine& guest = *s.clients[0];

  // Ten seconds of messages at 60 a second each way, sent in a second.
  constexpr int kCount = 600;
  for (int i = 0; i < kCount; ++i) {
    guest.net->Send(s.client_side[0], Message(i), true);
    host.net->Send(s.host_side[0], Message(i), true);
    if (i % 10 == 9) s.RunFor(milliseconds(16));
  }
  ASSERT_TRUE(s.RunUntil(std::chrono::seconds(10), [&] {
    return host.Count(Type::Received) >= kCount && guest.Count(Type::Received) >= kCount;
  }));
  s.RunFor(milliseconds(200));  // nothing more may follow
  std::vector<std::string> expected;
  for (int i = 0; i < kCount; ++i) expected.push_back(Message(i));
  EXPECT_EQ(host.Received(s.host_side[0]), expected);
  EXPECT_EQ(guest.Received(s.client_side[0]), expected);
  EXPECT_GT(proxy.ToServer().lost, 0U);
  EXPECT_GT(proxy.ToClients().lost, 0U);

  // 50 ms each way: the round trip is 100 ms, and a little for the polling on each side (more
  // on a busy machine); the 500 ms ENet assumes before it has measured is far off.
  for (const uint32_t rtt :
       {host.net->RoundTripMs(s.host_side[0]), guest.net->RoundTripMs(s.client_side[0])}) {
    EXPECT_GE(rtt, 95U);
    EXPECT_LE(rtt, 200U);
  }
}

TEST(EnetTransportFaultsTest, UnreliableMessagesMayComeOutOfOrderAndAreNotHeldBack) {
  Session s;
  test_net::UdpProxy proxy(23);
  s.proxy = &proxy;
  s.Open(1);
  proxy.SetToServer({.delay_ms = 10, .loss = 0.05, .reorder = 0.2, .reorder_ms = 30});
  constexpr int kCount = 600;
  for (int i = 0; i < kCount; ++i) {
    s.clients[0]->net->Send(s.client_side[0], std::to_string(i), false);
    if (i % 10 == 9) s.RunFor(milliseconds(2));
  }
  ASSERT_TRUE(s.RunUntil(std::chrono::seconds(3),
                         [&] { return s.host->Count(Type::Received) >= kCount * 85 / 100; }));
  s.RunFor(milliseconds(100));  // the last ones held back
  std::set<int> seen;
  int late = 0;
  int highest = -1;
  for (const std::string& m : s.host->Received(s.host_side[0])) {
    const int i = std::stoi(m);
    seen.insert(i);
    late += i < highest;
    highest = std::max(highest, i);
  }
  EXPECT_GT(late, kCount / 20) << "a late message is handed over, not dropped for being late";
  EXPECT_LT(seen.size(), size_t{kCount}) << "some were lost";
}

TEST(EnetTransportFaultsTest, UnreliableMessagesStillGoWhenRoundTripsGrow) {
  Session s;
  test_net::UdpProxy proxy(29);
  s.proxy = &proxy;
  s.Open(1);
  // The link slows and wavers after the connection is made; nothing is lost on it.
  proxy.SetToServer({.delay_ms = 50, .jitter_ms = 30});
  proxy.SetToClients({.delay_ms = 50, .jitter_ms = 30});
  constexpr int kCount = 300;
  for (int i = 0; i < kCount; ++i) {
    // Reliable messages both ways besides, whose answers time the round trips.
    s.clients[0]->net->Send(s.client_side[0], "u" + std::to_string(i), false);
    s.clients[0]->net->Send(s.client_side[0], "r", true);
    s.host->net->Send(s.host_side[0], "r", true);
    s.RunFor(milliseconds(4));
  }
  ASSERT_TRUE(s.RunUntil(std::chrono::seconds(3),
                         [&] { return s.host->Count(Type::Received) >= 2 * kCount; }));
  s.RunFor(milliseconds(100));  // the last ones under way
  int unreliable = 0;
  for (const std::string& m : s.host->Received(s.host_side[0])) unreliable += m[0] == 'u';
  EXPECT_EQ(unreliable, kCount);
  EXPECT_GT(s.host->net->RoundTripMs(s.host_side[0]), 100U);
}

}  // namespace
