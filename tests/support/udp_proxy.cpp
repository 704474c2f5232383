/*
 * Forwards UDP datagrams between clients and one server on loopback with seeded impairments.
 * Receive drains the front socket and each client's own upstream socket; ClientSocket gives each
 * client address its own socket, and Forward decides each datagram's fate and queues it, per
 * direction, in a heap ordered by due time and then by arrival. SendDue sends whatever has fallen
 * due. Pump runs Receive then SendDue, and PumpFor waits between two pumps. All draws come from
 * the one generator in arrival order, so one seed and one arrival order give the same fates.
 */
#include "support/udp_proxy.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace test_net {

namespace {

// Larger than any datagram ENet sends (its packets stay under the 1400-byte MTU), so none is
// ever cut short.
constexpr size_t kMaxDatagram = 65536;

// Port 0 lets bind pick any free port.
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// A non-blocking UDP socket bound to a free port of 127.0.0.1, or -1.
int OpenSocket() {
  // Non-blocking, so an empty socket returns at once instead of waiting, which lets Receive stop
  // once a round finds nothing.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in any_port = Loopback(0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&any_port), sizeof any_port) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

UdpProxy::UdpProxy(uint64_t seed) : random_(seed) {}

// client_of_socket_ holds the same descriptors as clients_, so they are closed through clients_
// only, once each.
UdpProxy::~UdpProxy() {
  if (front_ >= 0) ::close(front_);
  for (const auto& [client, fd] : clients_) ::close(fd);
}

// getsockname reads back the port the kernel chose for the front socket; errno describes whichever
// call failed.
bool UdpProxy::Start(uint16_t server_port, std::string& error) {
  front_ = OpenSocket();
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (front_ < 0 || ::getsockname(front_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    error = std::string("the proxy has no socket: ") + std::strerror(errno);
    return false;
  }
  port_ = ntohs(bound.sin_port);
  server_ = Loopback(server_port);
  return true;
}

// Draws from [0, 1): a chance of 0 never happens and a chance of 1 always does.
double UdpProxy::Chance() {
  return std::uniform_real_distribution<double>(0.0, 1.0)(random_);
}

// Inclusive range 0..ms; 0 returns at once without drawing, so a zero jitter leaves the
// generator's stream untouched.
uint32_t UdpProxy::Upto(uint32_t ms) {
  return ms == 0 ? 0 : std::uniform_int_distribution<uint32_t>(0, ms)(random_);
}

void UdpProxy::Forward(Direction& direction, int from_socket, const sockaddr_in& to,
                       std::string bytes) {
  const Impairment& how = direction.impairment;
  ProxyCounts& counts = direction.counts;
  ++counts.received;
  // A lost datagram draws one chance only; a kept one then draws reorder, duplicate and jitter, in
  // that order.
  if (Chance() < how.loss) {
    ++counts.lost;
    return;
  }
  const bool late = Chance() < how.reorder;
  const bool twice = Chance() < how.duplicate;
  const auto now = Clock::now();
  const auto after = [&](uint32_t ms) { return now + std::chrono::milliseconds(ms); };
  // With delay_ms 20 and jitter_ms 10 the datagram falls due 20 to 30 ms after now.
  Datagram d{after(how.delay_ms + Upto(how.jitter_ms)), 0, from_socket, to, std::move(bytes)};
  if (late) {
    // Adds 1..reorder_ms ms: with reorder_ms 50 that is 1 + Upto(49); a reorder_ms of 0 still adds
    // exactly 1 ms.
    d.due += std::chrono::milliseconds(1 + Upto(std::max<uint32_t>(how.reorder_ms, 1) - 1));
    ++counts.held_back;
  }
  // The overflow check runs for each copy, so a full queue can keep the first copy and drop the
  // second.
  for (int copy = 0; copy < (twice ? 2 : 1); ++copy) {
    if (direction.waiting.size() >= kMaxWaiting) {
      ++counts.overflowed;
      return;
    }
    // One counter for both directions, so datagrams due at the same instant leave in the order
    // they were taken.
    d.order = order_++;
    if (copy == 1) {
      // The copy gets a fresh delay and jitter without the hold-back, so it can arrive before or
      // after the original.
      d.due = after(how.delay_ms + Upto(how.jitter_ms));
      ++counts.doubled;
    }
    direction.waiting.push(d);
  }
}

// Keyed by address and port as they arrive, in network byte order; -1 when kMaxClients sockets
// exist or none can be opened.
int UdpProxy::ClientSocket(const sockaddr_in& client) {
  const auto key = std::make_pair(client.sin_addr.s_addr, client.sin_port);
  auto found = clients_.find(key);
  if (found != clients_.end()) return found->second;
  if (clients_.size() >= kMaxClients) return -1;
  const int fd = OpenSocket();
  if (fd < 0) return -1;
  clients_[key] = fd;
  client_of_socket_[fd] = client;
  return fd;
}

// Each round takes at most one datagram from the front socket and one from each upstream socket,
// so neither direction starves the other.
void UdpProxy::Receive() {
  std::string buffer(kMaxDatagram, '\0');
  // Bounded rounds, so that a sender faster than the proxy cannot hold it here.
  for (int round = 0; round < 1000; ++round) {
    bool any = false;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(front_, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &length);
    if (n >= 0) {
      any = true;
      const int upstream = ClientSocket(from);
      if (upstream < 0) {
        // A client that gets no socket of its own has its datagram counted as overflowed towards
        // the server.
        ++to_server_.counts.overflowed;
      } else {
        Forward(to_server_, upstream, server_, buffer.substr(0, static_cast<size_t>(n)));
      }
    }
    // The server's answers leave through the front socket to the client owning that upstream
    // socket, so the client sees them come from the proxy's port.
    for (const auto& [fd, client] : client_of_socket_) {
      const ssize_t m = ::recv(fd, buffer.data(), buffer.size(), 0);
      // Any failure, including nothing waiting on a non-blocking socket, skips that socket for
      // this round.
      if (m < 0) continue;
      any = true;
      Forward(to_clients_, front_, client, buffer.substr(0, static_cast<size_t>(m)));
    }
    if (!any) return;
  }
}

void UdpProxy::SendDue() {
  const auto now = Clock::now();
  for (Direction* direction : {&to_server_, &to_clients_}) {
    auto& waiting = direction->waiting;
    // The heap's top is the earliest due, so the loop stops at the first datagram not yet due.
    while (!waiting.empty() && waiting.top().due <= now) {
      const Datagram& d = waiting.top();
      // A datagram the kernel will not take now is lost, as on any network.
      if (::sendto(d.from_socket, d.bytes.data(), d.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to) >= 0) {
        ++direction->counts.sent;
      } else {
        ++direction->counts.lost;
      }
      // Popped only after sendto, since d refers to the heap's top.
      waiting.pop();
    }
  }
}

void UdpProxy::Pump() {
  Receive();
  SendDue();
}

// The wait is the smaller of max_ms and the time until the earliest due datagram, rounded up to
// whole milliseconds so poll does not wake just short of it: 2.3 ms waits 3 ms; an overdue one
// gives 0.
void UdpProxy::PumpFor(uint32_t max_ms) {
  Pump();
  auto wait = std::chrono::milliseconds(max_ms);
  const auto now = Clock::now();
  for (const Direction* direction : {&to_server_, &to_clients_}) {
    if (direction->waiting.empty()) continue;
    const auto until = std::chrono::ceil<std::chrono::milliseconds>(
        std::max(direction->waiting.top().due - now, Clock::duration::zero()));
    wait = std::min(wait, until);
  }
  std::vector<pollfd> fds{{front_, POLLIN, 0}};
  for (const auto& [fd, client] : client_of_socket_) fds.push_back({fd, POLLIN, 0});
  ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
  Pump();
}

}  // namespace test_net
