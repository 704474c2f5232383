/*
 * Wires a rendezvous Service to a set of Clients without a network: datagrams pass by direct
 * calls, time moves in 10 ms ticks, and each machine's hooks can drop its traffic in either
 * direction. Deliver carries client datagrams to the service and routes its answers back until the
 * clients fall quiet; Run ticks the clients and the service, then delivers. Send injects raw bytes
 * from any address and returns what the service sends back to it. Route counts every answer longer
 * than the datagram that prompted it, introductions excepted.
 */
#include "support/rendezvous_lab.h"

namespace testing_support {

using namespace veltrach::rendezvous;

Service::Random SeededRandom(uint64_t seed) {
  // The state is shared, so every copy of the returned function draws from one sequence.
  auto state = std::make_shared<uint64_t>(seed);
  return [state](uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      // SplitMix64, a byte at a time.
      uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      // Each byte advances the state once and takes bits 24 to 31 of the mixed value.
      bytes[i] = static_cast<uint8_t>((z ^ (z >> 31)) >> 24);
    }
  };
}

Address V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  Address address;
  address.family = 4;
  address.bytes[0] = a;
  address.bytes[1] = b;
  address.bytes[2] = c;
  address.bytes[3] = d;
  address.port = port;
  return address;
}

Config LabConfig() {
  Config config;
  config.servers = {{ServerKind::Stun, "stun.lab.example", 3478},
                    {ServerKind::TurnUdp, "198.18.0.3", 3478}};
  config.turn_secret = "lab secret";
  return config;
}

RendezvousLab::RendezvousLab(Config config, uint64_t seed)
    : config_(std::move(config)),
      service_(std::make_unique<Service>(config_, SeededRandom(seed))) {}

size_t RendezvousLab::Add(Address address, uint64_t seed) {
  Client::Options options;
  options.seed = seed;
  LabMachine m;
  m.address = address;
  // A client has no address of its own; Deliver stamps m.address on what it sends.
  m.client = std::make_unique<Client>(options);
  machines_.push_back(std::move(m));
  return machines_.size() - 1;
}

void RendezvousLab::RestartService(uint64_t seed) {
  // The new service has the same config but none of the old one's state, while the clients keep
  // theirs.
  service_ = std::make_unique<Service>(config_, SeededRandom(seed));
}

void RendezvousLab::Route(std::vector<Service::Outgoing> out, size_t asked_size,
                          std::vector<std::string>* back, const Address* from) {
  for (Service::Outgoing& o : out) {
    Refusal refusal;
    const auto d = Decode(o.bytes, refusal);
    // Datagrams that fail to decode are not counted, and introductions are exempt because they are
    // not replies.
    if (d && d->kind != Kind::Introduce && o.bytes.size() > asked_size) ++oversized_answers_;
    // In Send, answers to the sender are collected instead of routed, even when a client shares
    // that address.
    if (back != nullptr && from != nullptr && o.to == *from) {
      back->push_back(o.bytes);
      continue;
    }
    for (LabMachine& m : machines_) {
      if (!(m.address == o.to)) continue;
      // lose_in is asked with the count of datagrams addressed to this machine, the lost ones
      // included, so its argument is the datagram's index.
      const bool lost = m.lose_in && m.lose_in(m.in_count);
      ++m.in_count;
      if (!lost) m.client->Receive(o.bytes, now_micros());
    }
  }
}

void RendezvousLab::Deliver() {
  // At most 100 rounds, so clients answering each other through the service cannot loop forever; a
  // round in which no client sends ends it.
  for (int round = 0; round < 100; ++round) {
    bool any = false;
    for (LabMachine& m : machines_) {
      for (const std::string& bytes : m.client->TakeOutgoing()) {
        any = true;
        const bool lost = m.lose_out && m.lose_out(m.out_count);
        ++m.out_count;
        if (lost) continue;
        service_->Receive(m.address, bytes, Now());
        // Each answer is routed straight after its datagram, so it is measured against that
        // datagram's size.
        Route(service_->TakeOutgoing(), bytes.size(), nullptr, nullptr);
      }
    }
    if (!any) break;
  }
  for (std::string& line : service_->TakeLog()) log_.push_back(std::move(line));
}

void RendezvousLab::Run(uint64_t ms) {
  // The run is rounded up to whole 10 ms ticks: 15 ms runs two.
  for (uint64_t t = 0; t < ms; t += 10) {
    now_ms_ += 10;
    for (LabMachine& m : machines_) m.client->Poll(now_micros());
    service_->Tick(Now());
    // What the service sends unasked (introductions) is no answer: any size it may be.
    Route(service_->TakeOutgoing(), kMaxDatagram, nullptr, nullptr);
    Deliver();
  }
}

bool RendezvousLab::RunUntil(const std::function<bool()>& done, uint64_t ms) {
  // done is checked before each tick, so a condition already true runs nothing; the result is
  // done's final value.
  for (uint64_t t = 0; t < ms && !done(); t += 10) Run(10);
  return done();
}

std::vector<std::string> RendezvousLab::Send(const Address& from, const std::string& bytes) {
  std::vector<std::string> back;
  service_->Receive(from, bytes, Now());
  Route(service_->TakeOutgoing(), bytes.size(), &back, &from);
  for (std::string& line : service_->TakeLog()) log_.push_back(std::move(line));
  return back;
}

}  // namespace testing_support
