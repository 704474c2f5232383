// The rendezvous service and its clients on a virtual clock, without sockets: each client is a
// machine at an address of its own, every datagram goes through the lab, which may lose it, and
// every answer is checked to be no longer than the datagram it answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/rendezvous_client.h"
#include "rendezvous/service.h"

namespace testing_support {

// The same bytes for the same seed: a service's randomness in a test.
veltrach::rendezvous::Service::Random SeededRandom(uint64_t seed);

// An IPv4 address and port.
veltrach::rendezvous::Address V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);

// The configuration the tests' services use: a STUN and a TURN server, a secret.
veltrach::rendezvous::Config LabConfig();
constexpr int64_t kLabUnixStart = 1'800'000'000;

struct LabMachine {
  veltrach::rendezvous::Address address;
  std::unique_ptr<veltrach::rendezvous::Client> client;
  // Datagrams to and from it that the lab loses: decided by the count of each so far (0, 1, ...).
  std::function<bool(uint64_t n)> lose_out, lose_in;
  uint64_t out_count = 0, in_count = 0;
};

class RendezvousLab {
 public:
  explicit RendezvousLab(veltrach::rendezvous::Config config = LabConfig(), uint64_t seed = 7);

  // A machine with a client; its index.
  size_t Add(veltrach::rendezvous::Address address, uint64_t seed = 1);
  LabMachine& machine(size_t i) { return machines_[i]; }
  veltrach::rendezvous::Client& client(size_t i) { return *machines_[i].client; }
  veltrach::rendezvous::Service& service() { return *service_; }
  // Starts the service afresh: everything it held is gone.
  void RestartService(uint64_t seed);

  uint64_t now_ms() const { return now_ms_; }
  uint64_t now_micros() const { return now_ms_ * 1000; }
  veltrach::rendezvous::Now Now() const {
    return {now_ms_, kLabUnixStart + static_cast<int64_t>(now_ms_ / 1000)};
  }

  // Delivers what is waiting, back and forth, until nothing is.
  void Deliver();
  // Moves the clock on by `ms` in steps of 10 ms, each client and the service doing their work
  // at every step.
  void Run(uint64_t ms);
  // Runs until `done` or `ms` have passed; whether it became done.
  bool RunUntil(const std::function<bool()>& done, uint64_t ms);

  // A datagram from anyone at `from`, straight to the service; what the service sent back to
  // that address (its answers; other machines' datagrams go on to them).
  std::vector<std::string> Send(const veltrach::rendezvous::Address& from,
                                const std::string& bytes);

  // Answers longer than what they answered, seen so far (there must be none).
  uint64_t oversized_answers() const { return oversized_answers_; }
  // The service's log, every line so far.
  const std::vector<std::string>& log() const { return log_; }

 private:
  void Route(std::vector<veltrach::rendezvous::Service::Outgoing> out, size_t asked_size,
             std::vector<std::string>* back, const veltrach::rendezvous::Address* from);

  veltrach::rendezvous::Config config_;
  std::unique_ptr<veltrach::rendezvous::Service> service_;
  std::vector<LabMachine> machines_;
  uint64_t now_ms_ = 1'000'000;
  uint64_t oversized_answers_ = 0;
  std::vector<std::string> log_;
};

}  // namespace testing_support
