// The network transport of the real backend, over ENet (UDP): one ENet host per transport,
// reliable messages on one channel and unreliable ones, unsequenced, on another. ENet does its
// work (sending, receiving, retrying, timing out) only when the transport is polled or sends.
#include <enet/enet.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "toolkit/net.h"
#include "toolkit/platform.h"

namespace tk {
namespace {

// Channel 0 keeps reliable messages in order; channel 1 carries unreliable ones, unsequenced, so
// a late one is handed over as soon as it arrives rather than dropped for being out of order.
constexpr enet_uint8 kReliableChannel = 0;
constexpr enet_uint8 kUnreliableChannel = 1;
constexpr size_t kChannels = 2;

// A battle needs the host and seven others. The spare places let a machine that dropped come
// back while its old connection is still timing out, and let a join be tried again at once.
// Connection attempts beyond them are not answered: ENet's peers are allocated with the host,
// so a flood of them costs no memory.
constexpr size_t kMaxPeers = 12;

// A connection attempt is sent at once and again after 0.5 and 1.5 s (ENet doubles its wait
// each time, from the 500 ms round trip it assumes), and ENet looks at its timeouts only when a
// retry falls due. Allowed 4 times the first wait and 3 s at least, an attempt that had no
// answer gives up when the next retry falls due, 3.5 s after it began: within the 5 s the game
// promises. ENet's own limits would keep trying for 31.5 s.
constexpr enet_uint32 kConnectTimeoutLimit = 4;
constexpr enet_uint32 kConnectTimeoutMinimumMs = 3000;
constexpr enet_uint32 kConnectTimeoutMaximumMs = 5000;
// A connection that went through keeps ENet's own limits. The waits between retries of a
// message with no answer double, and once one reaches 5 s the connection ends, even if the
// link has come back in the meantime: a silence of 4 s ends it on loopback, one of 8 s at a
// 100 ms round trip, and after a shorter one reliable messages may be held back for about as
// long again (unreliable ones go at once). A machine silent that long comes back through a new
// connection.

// How long a transport that closes waits for its last messages to be acknowledged: a round trip
// on any link the game is played over, and at most a moment's pause for the player leaving when
// the other end has gone quiet.
constexpr auto kMostGoodbyeWait = std::chrono::milliseconds(500);

// At most this many events are taken from ENet in one round of polling, so that a stream of
// packets that never ends cannot keep a caller's polling loop going forever.
constexpr int kMaxEventsPerRound = 1024;
// The IPv4 and UDP headers of each datagram, which ENet's own count leaves out.
constexpr uint64_t kDatagramHeaderBytes = 28;

std::string Reason(int error_number, const std::string& fallback) {
  return error_number != 0 ? std::string(std::strerror(error_number)) : fallback;
}

// ENet is started once for the whole program.
bool StartEnet(std::string& error) {
  static const bool started = [] {
    if (enet_initialize() != 0) return false;
    std::atexit(enet_deinitialize);
    return true;
  }();
  if (!started) error = "the network library could not start";
  return started;
}

// Whether this machine can send a datagram at all: a socket of its own, bound to the loopback
// address, sending one datagram to itself. A machine whose loopback is down, or where sockets
// are refused, has no network to offer.
bool NetworkUsable(std::string& error) {
  const ENetSocket probe = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (probe == ENET_SOCKET_NULL) {
    error = "no network: a socket cannot be made: " + Reason(errno, "refused");
    return false;
  }
  ENetAddress self{};
  enet_address_set_host_ip(&self, "127.0.0.1");
  self.port = 0;
  bool usable = enet_socket_bind(probe, &self) == 0 && enet_socket_get_address(probe, &self) == 0;
  if (!usable) {
    error = "no network: the loopback address cannot be had: " + Reason(errno, "refused");
  } else {
    char byte = 0;
    ENetBuffer buffer{&byte, 1};
    errno = 0;
    usable = enet_socket_send(probe, &self, &buffer, 1) == 1;
    if (!usable) error = "no network: nothing can be sent: " + Reason(errno, "refused");
  }
  enet_socket_destroy(probe);
  return usable;
}

class EnetTransport : public Transport {
 public:
  explicit EnetTransport(ENetHost* host) : host_(host) {}
  ~EnetTransport() override {
    // The last messages, a goodbye among them, are given a moment to be acknowledged first: ENet
    // at the other end throws away what it has received but not yet handed over when the end of
    // the connection arrives with it, so a goodbye sent just before the end was never heard.
    const auto until = std::chrono::steady_clock::now() + kMostGoodbyeWait;
    while (AwaitingAcknowledgement() && std::chrono::steady_clock::now() < until) {
      ENetEvent e;
      // Nobody takes events any more; what arrives meanwhile is let go.
      if (enet_host_service(host_, &e, 1) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) {
        enet_packet_destroy(e.packet);
      }
    }
    // Each peer is told once, without waiting for an answer; one that misses it times out.
    for (auto& [id, entry] : peers_) {
      if (entry.connected) enet_peer_disconnect_now(entry.peer, 0);
    }
    enet_host_destroy(host_);
  }
  EnetTransport(const EnetTransport&) = delete;
  EnetTransport& operator=(const EnetTransport&) = delete;

  bool Listen(uint16_t port, uint16_t& bound, std::string& error) override {
    if (listening_) {
      error = "already taking connections on port " + std::to_string(listening_port_);
      return false;
    }
    if (!peers_.empty()) {
      error = "connections cannot be taken once this machine has started one of its own";
      return false;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    errno = 0;
    ENetHost* host = enet_host_create(&address, kMaxPeers, kChannels, 0, 0);
    if (host == nullptr) {
      error = "port " + std::to_string(port) + " cannot be had: " + Reason(errno, "refused");
      return false;
    }
    host->maximumPacketSize = kMaxMessageBytes;
    if (enet_socket_get_address(host->socket, &address) != 0) {
      error = "the port taken cannot be read: " + Reason(errno, "refused");
      enet_host_destroy(host);
      return false;
    }
    CountTraffic();
    enet_host_destroy(host_);
    host_ = host;
    listening_ = true;
    listening_port_ = address.port;
    bound = address.port;
    return true;
  }

  PeerId Connect(const std::string& address, uint16_t port, std::string& error) override {
    if (address.empty()) {
      error = "no address";
      return 0;
    }
    ENetAddress to{};
    if (enet_address_set_host(&to, address.c_str()) != 0) {
      error = "no machine is known as " + address;
      return 0;
    }
    to.port = port;
    ENetPeer* peer = enet_host_connect(host_, &to, kChannels, 0);
    if (peer == nullptr) {
      error = "too many connections already";
      return 0;
    }
    enet_peer_timeout(peer, kConnectTimeoutLimit, kConnectTimeoutMinimumMs,
                      kConnectTimeoutMaximumMs);
    const PeerId id = next_id_++;
    peers_[id] = {peer, false};
    ids_[peer] = id;
    Flush();
    return id;
  }

  void Send(PeerId peer, const std::string& data, bool reliable) override {
    auto found = peers_.find(peer);
    if (found == peers_.end() || !found->second.connected) return;
    ENetPacket* packet =
        enet_packet_create(data.data(), data.size(),
                           reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (packet == nullptr) return;
    if (enet_peer_send(found->second.peer, reliable ? kReliableChannel : kUnreliableChannel,
                       packet) != 0) {
      enet_packet_destroy(packet);
      return;
    }
    // Out at once, as on the simulated network, rather than at the next poll: a frame's input
    // should not wait for the frame after it.
    Flush();
  }

  bool Poll(NetEvent& event) override {
    // One round of servicing per run of polls that ends in false, so that the caller's loop
    // ends even while packets keep coming.
    if (events_.empty() && !serviced_) {
      Service();
      serviced_ = true;
    }
    if (events_.empty()) {
      serviced_ = false;
      return false;
    }
    event = std::move(events_.front());
    events_.pop_front();
    return true;
  }

  void Wait(uint64_t micros) override {
    // Below a millisecond the socket cannot be waited on; the plain sleep is finer.
    if (micros < 1000) {
      platform::SleepMicros(micros);
      return;
    }
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
    enet_socket_wait(host_->socket, &condition, static_cast<enet_uint32>(micros / 1000));
  }

  uint32_t RoundTripMs(PeerId peer) const override {
    auto found = peers_.find(peer);
    if (found == peers_.end() || !found->second.connected) return 0;
    return found->second.peer->roundTripTime;
  }

  void Disconnect(PeerId peer) override {
    auto found = peers_.find(peer);
    if (found == peers_.end()) return;
    ENetPeer* enet_peer = found->second.peer;
    ids_.erase(enet_peer);
    peers_.erase(found);
    std::erase_if(events_, [peer](const NetEvent& e) { return e.peer == peer; });
    // What was sent before still arrives; ENet's own event for the end is not passed on.
    enet_peer_disconnect_later(enet_peer, 0);
    Flush();
  }

  uint64_t BytesSent() const override {
    return sent_ + host_->totalSentData + host_->totalSentPackets * kDatagramHeaderBytes;
  }
  uint64_t BytesReceived() const override {
    return received_ + host_->totalReceivedData +
           host_->totalReceivedPackets * kDatagramHeaderBytes;
  }

 private:
  struct Entry {
    ENetPeer* peer = nullptr;
    bool connected = false;
  };

  void Flush() {
    enet_host_flush(host_);
    CountTraffic();
  }

  // Whether a connection still has messages that are not sent or not acknowledged.
  bool AwaitingAcknowledgement() const {
    for (const auto& [id, entry] : peers_) {
      const ENetPeer* peer = entry.peer;
      if (!entry.connected || peer->state != ENET_PEER_STATE_CONNECTED) continue;
      if (!enet_list_empty(&peer->outgoingCommands) ||
          !enet_list_empty(&peer->sentReliableCommands)) {
        return true;
      }
    }
    return false;
  }

  // ENet's counters are 32 bits wide; they are moved into ours before they can wrap.
  void CountTraffic() {
    sent_ += host_->totalSentData + uint64_t{host_->totalSentPackets} * kDatagramHeaderBytes;
    received_ +=
        host_->totalReceivedData + uint64_t{host_->totalReceivedPackets} * kDatagramHeaderBytes;
    host_->totalSentData = 0;
    host_->totalSentPackets = 0;
    host_->totalReceivedData = 0;
    host_->totalReceivedPackets = 0;
  }

  void Service() {
    ENetEvent e;
    for (int n = 0; n < kMaxEventsPerRound && enet_host_service(host_, &e, 0) > 0; ++n) {
      Take(e);
    }
    CountTraffic();
  }

  // ENet's event as the game's, if it concerns a connection the game knows or a new one.
  void Take(const ENetEvent& e) {
    auto known = ids_.find(e.peer);
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        PeerId id = 0;
        if (known != ids_.end()) {
          id = known->second;  // our own attempt went through
        } else {
          id = next_id_++;  // someone connected to us
          ids_[e.peer] = id;
        }
        peers_[id] = {e.peer, true};
        enet_peer_timeout(e.peer, ENET_PEER_TIMEOUT_LIMIT, ENET_PEER_TIMEOUT_MINIMUM,
                          ENET_PEER_TIMEOUT_MAXIMUM);
        // ENet drops unreliable packets on purpose while round trips grow, to ease a congested
        // link for streams of bulk data; a game's few small messages would only be lost.
        enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                     ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
        events_.push_back({NetEvent::Type::Connected, id, {}});
        return;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        if (known == ids_.end()) return;
        events_.push_back({NetEvent::Type::Disconnected, known->second, {}});
        peers_.erase(known->second);
        ids_.erase(known);
        return;
      case ENET_EVENT_TYPE_RECEIVE:
        if (known != ids_.end()) {
          events_.push_back(
              {NetEvent::Type::Received, known->second,
               std::string(reinterpret_cast<const char*>(e.packet->data), e.packet->dataLength)});
        }
        enet_packet_destroy(e.packet);
        return;
      case ENET_EVENT_TYPE_NONE:
        return;
    }
  }

  ENetHost* host_;
  bool listening_ = false;
  uint16_t listening_port_ = 0;
  PeerId next_id_ = 1;
  std::map<PeerId, Entry> peers_;
  std::unordered_map<const ENetPeer*, PeerId> ids_;
  std::deque<NetEvent> events_;
  bool serviced_ = false;
  uint64_t sent_ = 0;
  uint64_t received_ = 0;
};

}  // namespace

namespace platform {

std::unique_ptr<Transport> CreateTransport(std::string& error) {
  if (!StartEnet(error) || !NetworkUsable(error)) return nullptr;
  // A host bound to no port yet: enough to connect out. Listen binds one of its own.
  errno = 0;
  ENetHost* host = enet_host_create(nullptr, kMaxPeers, kChannels, 0, 0);
  if (host == nullptr) {
    error = "no network: " + Reason(errno, "the network library could not open a host");
    return nullptr;
  }
  host->maximumPacketSize = tk::kMaxMessageBytes;
  return std::make_unique<EnetTransport>(host);
}

}  // namespace platform
}  // namespace tk
