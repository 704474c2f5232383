// A UDP forwarder on 127.0.0.1 that puts a bad network between machines on real sockets: it
// stands between clients and a listening server, and delays, loses, reorders and duplicates
// datagrams in each direction as a test asks, drawing every chance from a seeded generator. Each
// client gets a socket of its own towards the server, so the server sees one address per client
// as it would across a real network. It has no thread: the test pumps it in its own loop. It
// limits no rate: what is sent in a burst comes out in a burst, as many as a receiving socket's
// buffer may not hold. Every client of one proxy meets the same conditions; a machine whose link
// differs from the others' connects through a proxy of its own to the same server.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace test_net {

// What one direction does to the datagrams going that way.
struct Impairment {
  uint32_t delay_ms = 0;
  uint32_t jitter_ms = 0;  // more delay, 0..jitter_ms, drawn for each datagram
  double loss = 0.0;       // the chance a datagram is lost
  double reorder = 0.0;    // the chance a datagram is held back 1..reorder_ms more
  uint32_t reorder_ms = 50;
  double duplicate = 0.0;  // the chance a datagram is sent twice (the copy jittered alone)
};

// What happened to the datagrams of one direction so far.
struct ProxyCounts {
  uint64_t received = 0;
  uint64_t sent = 0;
  uint64_t lost = 0;
  uint64_t held_back = 0;
  uint64_t doubled = 0;
  uint64_t overflowed = 0;  // dropped because too many were waiting, or too many clients
};

class UdpProxy {
 public:
  using Clock = std::chrono::steady_clock;

  explicit UdpProxy(uint64_t seed = 1);
  ~UdpProxy();
  UdpProxy(const UdpProxy&) = delete;
  UdpProxy& operator=(const UdpProxy&) = delete;

  // Takes datagrams on a free port of 127.0.0.1 (Port()) and forwards them to the server at
  // 127.0.0.1:`server_port`. False with the reason when no socket can be had.
  bool Start(uint16_t server_port, std::string& error);
  uint16_t Port() const { return port_; }

  void SetToServer(const Impairment& impairment) { to_server_.impairment = impairment; }
  void SetToClients(const Impairment& impairment) { to_clients_.impairment = impairment; }
  const ProxyCounts& ToServer() const { return to_server_.counts; }
  const ProxyCounts& ToClients() const { return to_clients_.counts; }

  // Takes every datagram that has arrived and sends every one that is due; never waits.
  void Pump();
  // Pumps, then waits for a datagram to arrive or fall due, at most `max_ms`, and pumps again.
  // It watches only this proxy's sockets: a loop over several proxies pumps them all and waits
  // on one, or sleeps a millisecond.
  void PumpFor(uint32_t max_ms);

  // At most this many clients, and this many datagrams waiting in each direction.
  static constexpr size_t kMaxClients = 64;
  static constexpr size_t kMaxWaiting = 100000;

 private:
  struct Datagram {
    Clock::time_point due;
    uint64_t order = 0;
    int from_socket = -1;
    sockaddr_in to{};
    std::string bytes;
    bool operator>(const Datagram& o) const { return due != o.due ? due > o.due : order > o.order; }
  };
  struct Direction {
    Impairment impairment;
    ProxyCounts counts;
    std::priority_queue<Datagram, std::vector<Datagram>, std::greater<>> waiting;
  };

  double Chance();
  uint32_t Upto(uint32_t ms);
  void Forward(Direction& direction, int from_socket, const sockaddr_in& to, std::string bytes);
  void Receive();
  void SendDue();
  int ClientSocket(const sockaddr_in& client);

  std::mt19937_64 random_;
  uint64_t order_ = 0;
  int front_ = -1;  // where clients send
  uint16_t port_ = 0;
  sockaddr_in server_{};
  // Each client's own socket towards the server, by the client's address and port.
  std::map<std::pair<uint32_t, uint16_t>, int> clients_;
  std::map<int, sockaddr_in> client_of_socket_;
  Direction to_server_;
  Direction to_clients_;
};

}  // namespace test_net
