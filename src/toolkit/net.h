// The network as the game sees it: peers it is connected to, messages to and from each (sent
// reliably, in order and exactly once, or unreliably: maybe lost, late, out of order or twice),
// and each peer's round-trip time. The real backend carries them over ENet (UDP); the headless
// backend over a simulated network on a virtual clock, with the delay, jitter, loss, reordering
// and duplication a test asks for. Nothing here reads a clock: a transport does its work when it
// is polled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tk {

// A peer of one transport, numbered by it; never 0.
using PeerId = uint32_t;

// The longest message a transport sends or takes; a longer one is dropped. The game's longest,
// a battle's snapshot, is a few KB. Without a bound, a peer's first piece of a message claiming
// to be tens of megabytes would have the receiver set that much aside to gather it in.
constexpr size_t kMaxMessageBytes = 256 << 10;

struct NetEvent {
  enum class Type {
    Connected,     // a peer connected to us, or our Connect went through
    Disconnected,  // a peer left, was refused, or could not be reached
    Received,      // a message from a peer
  };
  Type type = Type::Received;
  PeerId peer = 0;
  std::string data;
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Takes connections on `port` (0: any free one) of every address this machine has; `bound` is
  // the port taken. False with the reason when the port cannot be had.
  virtual bool Listen(uint16_t port, uint16_t& bound, std::string& error) = 0;
  // Starts a connection to `address` (a name or numbers) and `port`; a Connected event with the
  // peer's number says it went through, a Disconnected one that it did not. Returns the peer's
  // number, or 0 with the reason when the address cannot even be resolved.
  virtual PeerId Connect(const std::string& address, uint16_t port, std::string& error) = 0;
  virtual void Send(PeerId peer, const std::string& data, bool reliable) = 0;
  // Takes the next event, if any; never waits.
  virtual bool Poll(NetEvent& event) = 0;
  // Waits up to `micros` for something to arrive, without burning a core; a transport that
  // cannot tell when something arrives simply waits that long.
  virtual void Wait(uint64_t micros);
  // The round-trip time to a connected peer as last measured, in milliseconds.
  virtual uint32_t RoundTripMs(PeerId peer) const = 0;
  // Lets a peer go; no event follows for it.
  virtual void Disconnect(PeerId peer) = 0;
  // Bytes of messages sent and received so far, for figures.
  virtual uint64_t BytesSent() const = 0;
  virtual uint64_t BytesReceived() const = 0;
};

namespace platform {

// A transport of the backend the program links: ENet for the game, a simulated network for the
// tests. Null when the machine has no network to offer; the game then has no online play.
std::unique_ptr<Transport> CreateTransport(std::string& error);

}  // namespace platform

}  // namespace tk
