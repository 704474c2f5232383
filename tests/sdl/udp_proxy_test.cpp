// The fault proxy itself, between two plain UDP sockets on 127.0.0.1: it delays, loses,
// reorders and duplicates about as much as asked, in the direction asked and not the other, and
// the same seed makes the same choices.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/udp_proxy.h"

namespace {

using testing_support::PrintTo;
using Clock = std::chrono::steady_clock;
using test_net::Impairment;
using test_net::UdpProxy;

int Socket() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  // Room for a burst: when the test's thread is kept off the processor for a while on a busy
  // machine, the delayed datagrams all fall due at once, and a full socket drops the rest (114 of
  // 2,000 once). The system's limit on the size is lifted only for root.
  const int bytes = 8 << 20;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

uint16_t PortOf(int fd) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// A client and a server socket with the proxy between them, numbered datagrams sent one way,
// and when each arrived.
struct Pipe {
  UdpProxy proxy;
  int client = Socket();
  int server = Socket();
  sockaddr_in client_seen{};  // the client as the server sees it: the proxy's socket for it
  std::map<int, Clock::time_point> sent;
  std::vector<std::pair<int, Clock::time_point>> arrived;

  explicit Pipe(uint64_t seed) : proxy(seed) {
    std::string error;
    EXPECT_TRUE(proxy.Start(PortOf(server), error)) << error;
    // The client speaks first, so that the proxy gives it a socket towards the server.
    To(client, Address(proxy.Port()), "hello");
    Run(std::chrono::milliseconds(500), [&] { return Take(server, &client_seen) == "hello"; });
  }
  ~Pipe() {
    ::close(client);
    ::close(server);
  }

  static sockaddr_in Address(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
  }
  static void To(int fd, const sockaddr_in& to, const std::string& s) {
    ::sendto(fd, s.data(), s.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  static std::string Take(int fd, sockaddr_in* from = nullptr) {
    char buffer[64];
    socklen_t length = sizeof(sockaddr_in);
    const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(from),
                                 from != nullptr ? &length : nullptr);
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
  }
  template <typename Done>
  bool Run(Clock::duration limit, Done done) {
    const auto end = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() >= end) return false;
      proxy.PumpFor(1);
    }
    return true;
  }

  // Sends `count` numbered datagrams towards the server or the client, ten a millisecond (faster,
  // the delayed ones would come out in bursts that overflow the receiving socket), and collects
  // what arrives until the proxy holds nothing more.
  void Send(bool to_server, int count) {
    const int from = to_server ? client : server;
    const int at = to_server ? server : client;
    const sockaddr_in to = to_server ? Address(proxy.Port()) : client_seen;
    const test_net::ProxyCounts& counts = to_server ? proxy.ToServer() : proxy.ToClients();
    const uint64_t before = counts.received;
    const auto collect = [&] {
      for (std::string s = Take(at); !s.empty(); s = Take(at)) {
        arrived.emplace_back(std::stoi(s), Clock::now());
      }
    };
    for (int i = 0; i < count; ++i) {
      sent[i] = Clock::now();
      To(from, to, std::to_string(i));
      if (i % 10 == 9) {
        proxy.PumpFor(1);
        collect();
      }
    }
    Run(std::chrono::seconds(3), [&] {
      collect();
      return counts.received == before + static_cast<uint64_t>(count) &&
             counts.sent + counts.lost + counts.overflowed == counts.received + counts.doubled;
    });
    collect();
  }

  std::set<int> Missing() const {
    std::set<int> missing;
    for (const auto& [i, when] : sent) missing.insert(i);
    for (const auto& [i, when] : arrived) missing.erase(i);
    return missing;
  }
};

struct ProxyCase {
  const char* name;
  bool to_server;
  Impairment impairment;
};

class UdpProxyTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(UdpProxyTest, DoesAboutWhatItIsAskedInThatDirectionOnly) {
  const ProxyCase& c = GetParam();
  Pipe pipe(7);
  (c.to_server ? pipe.proxy.SetToServer(c.impairment) : pipe.proxy.SetToClients(c.impairment));
  constexpr int kCount = 2000;
  pipe.Send(c.to_server, kCount);
  const Impairment& how = c.impairment;
  const test_net::ProxyCounts& counts =
      c.to_server ? pipe.proxy.ToServer() : pipe.proxy.ToClients();
  const test_net::ProxyCounts& other = c.to_server ? pipe.proxy.ToClients() : pipe.proxy.ToServer();
  EXPECT_EQ(counts.received, kCount + (c.to_server ? 1U : 0U)) << "and the client's hello";
  EXPECT_EQ(other.lost + other.held_back + other.doubled, 0U) << "the other way is left alone";

  const double lost = static_cast<double>(pipe.Missing().size()) / kCount;
  EXPECT_NEAR(lost, how.loss, 0.04);
  EXPECT_EQ(pipe.Missing().size(), counts.lost);

  std::map<int, int> times;
  int late = 0;
  int highest = -1;
  std::vector<double> delays;
  for (const auto& [i, when] : pipe.arrived) {
    ++times[i];
    late += i < highest;
    highest = std::max(highest, i);
    delays.push_back(std::chrono::duration<double, std::milli>(when - pipe.sent[i]).count());
  }
  int doubled = 0;
  for (const auto& [i, n] : times) {
    EXPECT_LE(n, 2) << i;
    doubled += n == 2;
  }
  EXPECT_NEAR(static_cast<double>(doubled) / static_cast<double>(times.size()), how.duplicate,
              0.03);
  EXPECT_EQ(static_cast<uint64_t>(doubled), counts.doubled);
  if (how.reorder > 0) {
    EXPECT_GT(late, static_cast<int>(kCount * how.reorder / 2)) << "held back, overtaken";
  } else if (how.jitter_ms == 0) {
    EXPECT_EQ(late, 0);
  }
  std::sort(delays.begin(), delays.end());
  ASSERT_FALSE(delays.empty());
  EXPECT_GE(delays.front(), how.delay_ms) << "never sooner than asked";
  EXPECT_LE(delays[delays.size() / 2], how.delay_ms + how.jitter_ms + 20.0) << "the median";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UdpProxyTest,
    ::testing::Values(
        ProxyCase{"NothingAsked", true, {}}, ProxyCase{"LossToServer", true, {.loss = 0.2}},
        ProxyCase{"LossToClients", false, {.loss = 0.1}},
        ProxyCase{"DelayAndJitterToServer", true, {.delay_ms = 30, .jitter_ms = 10}},
        ProxyCase{"DelayToClients", false, {.delay_ms = 50}},
        ProxyCase{"ReorderToServer", true, {.reorder = 0.2, .reorder_ms = 20}},
        ProxyCase{"DuplicateToClients", false, {.duplicate = 0.1}},
        ProxyCase{
            "EverythingToServer",
            true,
            {.delay_ms = 20, .jitter_ms = 5, .loss = 0.1, .reorder = 0.1, .duplicate = 0.05}}),
    testing_support::CaseName());

TEST(UdpProxySeedTest, TheSameSeedLosesTheSameDatagrams) {
  std::vector<std::set<int>> missing;
  for (uint64_t seed : {5, 5, 6}) {
    Pipe pipe(seed);
    pipe.proxy.SetToServer({.loss = 0.2});
    pipe.Send(true, 300);
    missing.push_back(pipe.Missing());
  }
  EXPECT_EQ(missing[0], missing[1]);
  EXPECT_NE(missing[0], missing[2]);
}

}  // namespace
