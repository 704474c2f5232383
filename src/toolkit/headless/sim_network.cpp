/*
 * Simulates a network of machines, keyed by address strings, on its own microsecond clock. Every
 * message becomes a Delivery in a min-heap ordered by arrival time and then by sequence number.
 * Advance pops each one that is due, and Deliver turns it into NetEvents queued on the receiving
 * machine; SimTransport::Poll hands these out. Loss, delay, jitter, reordering and duplication are
 * drawn from both ends' link conditions using one seeded generator, so a seed replays the same
 * run. On the default network, ClockedTransport first brings this clock up to the headless
 * backend's clock before each call.
 */
#include "toolkit/headless/sim_network.h"

#include "toolkit/headless/headless.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <queue>
#include <random>
#include <set>
#include <vector>

namespace headless {

namespace {

constexpr uint64_t kMicrosPerMs = 1000;
// How much later an unreliable message that is reordered arrives, at most: enough to come after
// the next message or two, as on a path that sometimes swaps packets.
constexpr uint64_t kReorderMicros = 20 * kMicrosPerMs;

enum class Kind { Connect, Accept, Data, Bye };

// A message on its way, or an event about to be told.
struct Delivery {
  uint64_t at = 0;
  uint64_t seq = 0;
  Kind kind = Kind::Data;
  std::string to;            // the machine it arrives at
  uint16_t port = 0;         // Connect: the port asked for
  std::string from;          // the machine it comes from
  tk::PeerId from_peer = 0;  // the sender's number for the receiver
  tk::PeerId to_peer = 0;    // the receiver's number for the sender (0 for a Connect)
  std::string data;

  // Used with std::greater, so the heap's top is the earliest arrival, and among equal arrivals
  // the lowest seq.
  bool operator>(const Delivery& o) const { return at != o.at ? at > o.at : seq > o.seq; }
};

// One connection as seen by the machine that numbered it. An outgoing connection starts
// unconnected, with a deadline, until the Accept arrives.
struct Peer {
  std::string address;
  tk::PeerId remote = 0;  // our number at the other end, once known
  bool connected = false;
  uint64_t last_reliable = 0;  // when the last reliable message to it arrives, for their order
  uint64_t connect_deadline = 0;
};

}  // namespace

struct SimNetwork::Impl {
  explicit Impl(uint64_t seed) : random(seed) {}

  // next_peer starts at 1, so the 0 that Connect returns on error never names a peer.
  struct MachineState {
    LinkConditions link;
    std::set<uint16_t> listening;
    std::map<tk::PeerId, Peer> peers;
    tk::PeerId next_peer = 1;
    std::deque<tk::NetEvent> events;  // ready to be polled
    uint64_t sent = 0;
    uint64_t received = 0;
    bool alive = false;
  };

  uint64_t now = 0;
  uint64_t next_seq = 0;
  std::mt19937_64 random;
  std::map<std::string, MachineState> machines;
  std::priority_queue<Delivery, std::vector<Delivery>, std::greater<>> flying;

  double Chance() { return std::uniform_real_distribution<double>(0.0, 1.0)(random); }
  uint64_t Jitter(uint32_t ms) {
    // Uniform from 0 up to and including ms in microseconds. For example, 5 ms gives 0 to 5,000
    // µs.
    return ms == 0 ? 0 : std::uniform_int_distribution<uint64_t>(0, ms * kMicrosPerMs)(random);
  }

  // The time a message sent now from `from` to `to` arrives, or nothing when it is lost.
  std::optional<uint64_t> Arrival(const LinkConditions& a, const LinkConditions& b) {
    if (a.down || b.down) return std::nullopt;
    // Each end is drawn separately. A loss of 0.1 at both ends loses about 19% of messages.
    if (Chance() < a.loss || Chance() < b.loss) return std::nullopt;
    return now + (uint64_t{a.delay_ms} + b.delay_ms) * kMicrosPerMs + Jitter(a.jitter_ms) +
           Jitter(b.jitter_ms);
  }

  void Schedule(Delivery d) {
    d.seq = next_seq++;
    flying.push(std::move(d));
  }

  // Sends reliably: a lost attempt is sent again a round trip later, and the message never
  // overtakes an earlier reliable one on the same connection. A link that stays down keeps it.
  void SendReliable(MachineState& sender, Peer* peer, Delivery d) {
    const LinkConditions& a = sender.link;
    const LinkConditions& b = machines[d.to].link;
    // For delays of 20 and 30 ms this is 101,000 µs. A message lost twice arrives at its third
    // draw's arrival time plus 202,000 µs.
    const uint64_t round_trip = 2 * (uint64_t{a.delay_ms} + b.delay_ms) * kMicrosPerMs + 1000;
    uint64_t at = 0;
    for (uint64_t tries = 0;; ++tries) {
      if (a.down || b.down) return;
      if (const std::optional<uint64_t> arrives = Arrival(a, b)) {
        at = *arrives + tries * round_trip;
        break;
      }
    }
    if (peer != nullptr) {
      // Not before the previous reliable message on this connection. This keeps reliable messages
      // in order even when a later one draws a shorter delay.
      at = std::max(at, peer->last_reliable);
      peer->last_reliable = at;
    }
    d.at = at;
    Schedule(std::move(d));
  }

  void Deliver(const Delivery& d) {
    auto found = machines.find(d.to);
    if (found == machines.end() || !found->second.alive) return;
    MachineState& m = found->second;
    switch (d.kind) {
      case Kind::Connect: {
        if (m.listening.count(d.port) == 0) return;  // nobody answers: the caller times out
        const tk::PeerId id = m.next_peer++;
        Peer p;
        p.address = d.from;
        p.remote = d.from_peer;
        p.connected = true;
        m.peers[id] = p;
        m.events.push_back({tk::NetEvent::Type::Connected, id, {}});
        Delivery accept;
        accept.kind = Kind::Accept;
        accept.to = d.from;
        accept.from = d.to;
        accept.from_peer = id;
        accept.to_peer = d.from_peer;
        // The Accept is ordered on the new peer, so data the listener sends right after accepting
        // cannot arrive ahead of it.
        SendReliable(m, &m.peers[id], std::move(accept));
        return;
      }
      case Kind::Accept: {
        auto peer = m.peers.find(d.to_peer);
        // A repeated Accept is ignored, and so is one for a connection that Advance has already
        // given up.
        if (peer == m.peers.end() || peer->second.connected) return;
        peer->second.remote = d.from_peer;
        peer->second.connected = true;
        m.events.push_back({tk::NetEvent::Type::Connected, d.to_peer, {}});
        return;
      }
      case Kind::Data: {
        auto peer = m.peers.find(d.to_peer);
        if (peer == m.peers.end() || !peer->second.connected) return;
        // Counts the payload plus the fixed overhead, the same amount Send counted at the sender.
        m.received += d.data.size() + kOverheadBytes;
        m.events.push_back({tk::NetEvent::Type::Received, d.to_peer, d.data});
        return;
      }
      case Kind::Bye: {
        auto peer = m.peers.find(d.to_peer);
        if (peer == m.peers.end()) return;
        m.peers.erase(peer);
        m.events.push_back({tk::NetEvent::Type::Disconnected, d.to_peer, {}});
        return;
      }
    }
  }

  void Advance(uint64_t to) {
    // The heap's top is re-checked each time round. A delivery scheduled while delivering, such as
    // an Accept, is therefore handled in this same pass if it is also due.
    while (!flying.empty() && flying.top().at <= to) {
      const Delivery d = flying.top();
      flying.pop();
      now = std::max(now, d.at);
      Deliver(d);
    }
    now = std::max(now, to);
    // Connections that got no answer in time give up.
    for (auto& [address, m] : machines) {
      for (auto it = m.peers.begin(); it != m.peers.end();) {
        // An unconnected peer whose deadline has passed is reported as Disconnected and removed.
        if (!it->second.connected && it->second.connect_deadline <= now) {
          m.events.push_back({tk::NetEvent::Type::Disconnected, it->first, {}});
          it = m.peers.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
};

namespace {

class SimTransport : public tk::Transport {
 public:
  SimTransport(SimNetwork::Impl& net, std::string address)
      : net_(net), address_(std::move(address)) {
    // Keeps the link conditions already set for this address and clears everything else. It marks
    // the machine alive, so deliveries to it are no longer dropped.
    Self() = SimNetwork::Impl::MachineState{Self().link, {}, {}, 1, {}, 0, 0, true};
  }
  ~SimTransport() override {
    // Each connected peer is sent a Bye before the machine goes dead. Unconnected peers are
    // dropped without one.
    for (const auto& [id, peer] : Self().peers) Bye(id, peer);
    Self().alive = false;
    Self().listening.clear();
    Self().peers.clear();
  }

  bool Listen(uint16_t port, uint16_t& bound, std::string& error) override {
    // A request for port 0 binds 40000.
    if (port == 0) port = 40000;
    for (const auto& [address, m] : net_.machines) {
      if (address == address_ && m.listening.count(port) != 0) {
        error = "port " + std::to_string(port) + " is taken";
        return false;
      }
    }
    Self().listening.insert(port);
    bound = port;
    return true;
  }

  tk::PeerId Connect(const std::string& address, uint16_t port, std::string& error) override {
    if (address.empty()) {
      error = "no address";
      return 0;
    }
    auto& m = Self();
    const tk::PeerId id = m.next_peer++;
    Peer p;
    p.address = address;
    p.connect_deadline = net_.now + SimNetwork::kConnectTimeoutMicros;
    m.peers[id] = p;
    Delivery d;
    d.kind = Kind::Connect;
    d.to = address;
    d.port = port;
    d.from = address_;
    d.from_peer = id;
    net_.machines[address];  // a machine nobody runs still has a link
    // The request is tried again until the deadline, as ENet's is.
    const LinkConditions& a = m.link;
    const LinkConditions& b = net_.machines[address].link;
    const std::optional<uint64_t> at = net_.Arrival(a, b);
    // A first attempt that arrives before the deadline is scheduled directly. Otherwise the
    // request goes through SendReliable's retries, whose arrival can fall after Advance has given
    // up. On a down link nothing is sent, and the deadline ends the attempt.
    if (at && *at < p.connect_deadline) {
      d.at = *at;
      net_.Schedule(std::move(d));
    } else if (!a.down && !b.down) {
      net_.SendReliable(m, nullptr, std::move(d));
    }
    return id;
  }

  void Send(tk::PeerId peer, const std::string& data, bool reliable) override {
    auto& m = Self();
    auto found = m.peers.find(peer);
    if (found == m.peers.end() || !found->second.connected) return;
    if (data.size() > tk::kMaxMessageBytes) return;  // as ENet refuses one
    // Counted before loss is drawn, so lost messages still count as sent.
    m.sent += data.size() + SimNetwork::kOverheadBytes;
    Delivery d;
    d.kind = Kind::Data;
    d.to = found->second.address;
    d.from = address_;
    d.from_peer = peer;
    d.to_peer = found->second.remote;
    d.data = data;
    if (reliable) {
      net_.SendReliable(m, &found->second, std::move(d));
      return;
    }
    const LinkConditions& a = m.link;
    const LinkConditions& b = net_.machines[d.to].link;
    const std::optional<uint64_t> arrives = net_.Arrival(a, b);
    if (!arrives) return;
    const uint64_t at = *arrives;
    const bool late = net_.Chance() < std::max(a.reorder, b.reorder);
    const bool twice = net_.Chance() < std::max(a.duplicate, b.duplicate);
    // A reordered message is held back by 1 µs up to 20,001 µs beyond its drawn arrival.
    d.at = at + (late ? 1 + net_.Jitter(kReorderMicros / kMicrosPerMs) : 0);
    if (twice) {
      Delivery copy = d;
      // The copy lands within the combined jitter plus 1 ms of the drawn arrival, so it can come
      // before or after the original.
      copy.at = at + net_.Jitter(a.jitter_ms + b.jitter_ms + 1);
      net_.Schedule(std::move(copy));
    }
    net_.Schedule(std::move(d));
  }

  bool Poll(tk::NetEvent& event) override {
    // Delivers only what is due by the network's current time. The clock itself moves through
    // AdvanceTo.
    net_.Advance(net_.now);
    auto& events = Self().events;
    if (events.empty()) return false;
    event = std::move(events.front());
    events.pop_front();
    return true;
  }

  uint32_t RoundTripMs(tk::PeerId peer) const override {
    const auto& m = net_.machines.at(address_);
    auto found = m.peers.find(peer);
    if (found == m.peers.end()) return 0;
    const LinkConditions& a = m.link;
    const LinkConditions& b = net_.machines.at(found->second.address).link;
    // A nominal figure that ignores loss. Delays of 20 and 30 ms with jitters of 5 and 5 give 2 ×
    // 50 + 10 = 110.
    return 2 * (a.delay_ms + b.delay_ms) + (a.jitter_ms + b.jitter_ms);
  }

  void Disconnect(tk::PeerId peer) override {
    auto& m = Self();
    auto found = m.peers.find(peer);
    if (found == m.peers.end()) return;
    Bye(peer, found->second);
    // The peer is removed here at once, so this side gets no Disconnected event for it.
    m.peers.erase(found);
  }

  uint64_t BytesSent() const override { return net_.machines.at(address_).sent; }
  uint64_t BytesReceived() const override { return net_.machines.at(address_).received; }

 private:
  // operator[] creates the machine's state on first use.
  SimNetwork::Impl::MachineState& Self() { return net_.machines[address_]; }

  void Bye(tk::PeerId id, const Peer& peer) {
    if (!peer.connected) return;
    Delivery d;
    d.kind = Kind::Bye;
    d.to = peer.address;
    d.from = address_;
    d.from_peer = id;
    d.to_peer = peer.remote;
    net_.SendReliable(Self(), nullptr, std::move(d));
  }

  SimNetwork::Impl& net_;
  std::string address_;
};

}  // namespace

SimNetwork::SimNetwork(uint64_t seed) : impl_(std::make_unique<Impl>(seed)) {}
SimNetwork::~SimNetwork() = default;

uint64_t SimNetwork::NowMicros() const {
  return impl_->now;
}

void SimNetwork::AdvanceTo(uint64_t micros) {
  impl_->Advance(micros);
}

std::unique_ptr<tk::Transport> SimNetwork::Machine(const std::string& address) {
  return std::make_unique<SimTransport>(*impl_, address);
}

void SimNetwork::SetLink(const std::string& address, const LinkConditions& link) {
  impl_->machines[address].link = link;
}

const LinkConditions& SimNetwork::Link(const std::string& address) const {
  // Asking for an unknown address creates its machine with default conditions.
  return impl_->machines[address].link;
}

namespace {

struct DefaultNetworks {
  std::unique_ptr<SimNetwork> current = std::make_unique<SimNetwork>();
  // Networks reset away are kept, so that a transport a test forgot is never left dangling.
  std::vector<std::unique_ptr<SimNetwork>> retired;
  int machines = 0;
};

DefaultNetworks& Networks() {
  static DefaultNetworks networks;
  return networks;
}

// A transport of the default network that brings the network's clock up to the backend's before
// each call.
class ClockedTransport : public tk::Transport {
 public:
  ClockedTransport(SimNetwork& network, std::unique_ptr<tk::Transport> inner)
      : network_(network), inner_(std::move(inner)) {}
  bool Listen(uint16_t port, uint16_t& bound, std::string& error) override {
    Tick();
    return inner_->Listen(port, bound, error);
  }
  tk::PeerId Connect(const std::string& address, uint16_t port, std::string& error) override {
    Tick();
    return inner_->Connect(address, port, error);
  }
  void Send(tk::PeerId peer, const std::string& data, bool reliable) override {
    Tick();
    inner_->Send(peer, data, reliable);
  }
  bool Poll(tk::NetEvent& event) override {
    Tick();
    return inner_->Poll(event);
  }
  uint32_t RoundTripMs(tk::PeerId peer) const override { return inner_->RoundTripMs(peer); }
  void Disconnect(tk::PeerId peer) override {
    Tick();
    inner_->Disconnect(peer);
  }
  uint64_t BytesSent() const override { return inner_->BytesSent(); }
  uint64_t BytesReceived() const override { return inner_->BytesReceived(); }

 private:
  // Takes the larger of the two clocks, so the network's clock never moves backwards.
  void Tick() { network_.AdvanceTo(std::max(network_.NowMicros(), headless::NowMicros())); }
  SimNetwork& network_;
  std::unique_ptr<tk::Transport> inner_;
};

}  // namespace

SimNetwork& DefaultNetwork() {
  return *Networks().current;
}

std::unique_ptr<tk::Transport> ClockedMachine(const std::string& address) {
  SimNetwork& network = DefaultNetwork();
  return std::make_unique<ClockedTransport>(network, network.Machine(address));
}

void ResetDefaultNetwork() {
  DefaultNetworks& n = Networks();
  // The new network starts its clock at 0, and machine numbering starts again.
  n.retired.push_back(std::move(n.current));
  n.current = std::make_unique<SimNetwork>();
  n.machines = 0;
}

std::unique_ptr<tk::Transport> NextDefaultMachine() {
  return ClockedMachine("10.0.0." + std::to_string(++Networks().machines));
}

}  // namespace headless
