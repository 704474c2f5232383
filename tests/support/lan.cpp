/*
 * Runs several Sessions on one simulated network in steps of 1 ms: each step moves the network
 * clock on, may change the requests of each battling machine's own slots, and polls every session
 * with its own offset clock. SetUp builds the machines, hosts on the first, joins and seats the
 * rest and asserts each stage; Play starts the battle from the host. The other members read sealed
 * digests, byte counters and rollback-depth counts to measure the goals. One seeded generator
 * supplies the clock offsets and the request changes, so the same seed gives the same offsets and
 * changes.
 */
#include "support/lan.h"

#include <gtest/gtest.h>

#include "sim/step.h"

namespace testing_support {

namespace {

constexpr uint16_t kPort = 6667;
constexpr uint64_t kStepMicros = 1000;

// A 64-bit linear congruential step that returns the top 31 bits of the new state, whose low bits
// repeat over short periods.
uint64_t Next(uint64_t& state) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return state >> 33;
}

}  // namespace

Lan::Lan(uint64_t seed) : net_(seed), random_(seed) {}

void Lan::Run(uint64_t ms) {
  // The end is fixed once, so Run(3000) takes 3000 steps of kStepMicros.
  const uint64_t end = net_.NowMicros() + ms * 1000;
  while (net_.NowMicros() < end) {
    const uint64_t now = net_.NowMicros() + kStepMicros;
    // The network moves on before any session is polled, so each Poll sees the network at the new
    // time.
    net_.AdvanceTo(now);
    for (LanMachine& m : machines_) {
      auto& s = *m.session;
      if (s.state() == veltrach::net::Session::State::Battle) {
        // The machine's people change what they hold now and then.
        const uint8_t mine = s.MySlots();
        // Within a step a change happens with odds of 1 in 1000 / rate: 4 a second gives 1 in 250
        // per step, about 4 a second. At a rate of 0 no number is drawn at all.
        const bool change =
            changes_per_second_ > 0 &&
            Next(random_) % static_cast<uint64_t>(1000.0 / changes_per_second_) == 0;
        if (change && mine != 0) {
          veltrach::PerSlot<uint8_t> next{};
          for (int slot = 1; slot <= veltrach::kSlots; ++slot) {
            // MySlots is a bit mask with bit slot - 1 for each slot: 0b101 covers slots 1 and 3,
            // each of which gets a request from 0 to 31, while the other slots stay 0.
            if ((mine >> (slot - 1) & 1) != 0) {
              next[static_cast<size_t>(slot)] = static_cast<uint8_t>(Next(random_) % 32);
            }
          }
          s.SetRequests(next);
        }
        // The first step spent in Battle stamps the time and byte counts, so UpRate and DownRate
        // leave out the lobby's traffic.
        if (m.battle_began == 0) {
          m.battle_began = now;
          m.bytes_sent_at_start = m.transport->BytesSent();
          m.bytes_received_at_start = m.transport->BytesReceived();
        }
      }
      s.Poll(m.Now(now));
    }
  }
}

void Lan::SetUp(int joiners, const std::vector<headless::LinkConditions>& links, int16_t armour,
                int16_t reload) {
  for (int i = 0; i <= joiners; ++i) {
    LanMachine m;
    m.address = "10.0.0." + std::to_string(i + 1);
    // Machines beyond the end of `links` keep the network's default link.
    if (static_cast<size_t>(i) < links.size())
      net_.SetLink(m.address, links[static_cast<size_t>(i)]);
    m.transport = net_.Machine(m.address);
    veltrach::net::Session::Options options;
    options.game_version = "4.5";
    options.seed = 1000 + static_cast<uint64_t>(i);
    m.session = std::make_unique<veltrach::net::Session>(*m.transport, options);
    // Each machine's clock runs from 0 to just under 5 seconds ahead of the network's.
    m.clock_offset = static_cast<int64_t>(Next(random_) % 5'000'000);
    machines_.push_back(std::move(m));
  }
  // The log callbacks are set only once machines_ has stopped growing: a pointer to the local m's
  // log taken earlier would dangle after the move into the vector or a reallocation.
  for (LanMachine& m : machines_) {
    std::vector<std::string>* log = &m.log;
    m.session->log = [log](const std::string& line) { log->push_back(line); };
  }
  uint16_t port = kPort;
  std::string error;
  ASSERT_TRUE(session(0).Host(port, error)) << error;
  session(0).SetSettings(armour, reload);
  for (int i = 1; i <= joiners; ++i) {
    ASSERT_TRUE(session(i).Join("10.0.0.1", port, machine(i).Now(net_.NowMicros()), error))
        << error;
  }
  // Three seconds let every join reach the lobby before the joiners take slots; joiner 1 takes
  // slot 2, joiner 2 slot 3, and so on.
  Run(3000);
  for (int i = 1; i <= joiners; ++i) {
    ASSERT_EQ(session(i).state(), veltrach::net::Session::State::Lobby)
        << "machine " << i << ": " << session(i).failure();
    session(i).TakeSlot(i + 1, true);
  }
  // The second run lets the seat claims reach the host, whose lobby must then show each joiner's
  // machine driving its slot.
  Run(2000);
  for (int i = 1; i <= joiners; ++i) {
    ASSERT_EQ(session(0).lobby().drivers[static_cast<size_t>(i + 1)],
              veltrach::net::kPersonOf + session(i).machine());
  }
}

void Lan::Play(double seconds, double changes_per_second) {
  changes_per_second_ = changes_per_second;
  ASSERT_TRUE(session(0).CanStart());
  session(0).StartBattle(machine(0).Now(net_.NowMicros()));
  Run(static_cast<uint64_t>(seconds * 1000));
}

uint32_t Lan::CommonFrames() {
  uint32_t n = UINT32_MAX;
  for (LanMachine& m : machines_) {
    const auto& s = *m.session;
    // A machine's last sealed frame is SealedFrom plus its digest count minus one: sealing from 10
    // with 50 digests gives 59. The smallest of these over all machines is common to all.
    n = std::min(n, s.SealedFrom() + static_cast<uint32_t>(s.SealedDigests().size()) - 1);
  }
  return n == UINT32_MAX ? 0 : n;
}

std::string Lan::Disagreement() {
  const uint32_t n = CommonFrames();
  const auto& host = session(0).SealedDigests();
  for (int i = 1; i < count(); ++i) {
    const auto& s = session(i);
    // Each joiner is compared from its own first sealed frame, and a zero digest on its side is
    // not compared.
    for (uint32_t f = s.SealedFrom(); f <= n; ++f) {
      const uint64_t theirs = s.SealedDigests()[f - s.SealedFrom()];
      if (theirs != 0 && theirs != host[f - session(0).SealedFrom()]) {
        return "machine " + std::to_string(i) + " differs from the host at frame " +
               std::to_string(f);
      }
    }
  }
  return "";
}

double Lan::UpRate(int i) {
  LanMachine& m = machine(i);
  // Both rates divide by the network's time since that machine's own battle began.
  const double seconds = static_cast<double>(net_.NowMicros() - m.battle_began) / 1e6;
  return static_cast<double>(m.transport->BytesSent() - m.bytes_sent_at_start) / seconds;
}

double Lan::DownRate(int i) {
  LanMachine& m = machine(i);
  const double seconds = static_cast<double>(net_.NowMicros() - m.battle_began) / 1e6;
  return static_cast<double>(m.transport->BytesReceived() - m.bytes_received_at_start) / seconds;
}

uint32_t Lan::RollbackDepthAt(int i, double fraction) {
  // depths[d] counts rollbacks of depth d.
  const auto& depths = session(i).engine_stats().depths;
  uint64_t total = 0;
  for (uint64_t n : depths) total += n;
  if (total == 0) return 0;
  uint64_t seen = 0;
  for (size_t d = 0; d < depths.size(); ++d) {
    seen += depths[d];
    // Returns the first depth at which the running count reaches the fraction: counts {90, 8, 2}
    // at 0.99 give 90, 98, then 100 ≥ 99, so depth 2.
    if (static_cast<double>(seen) >= fraction * static_cast<double>(total)) {
      return static_cast<uint32_t>(d);
    }
  }
  // Reached only when floating-point rounding keeps the full total just under fraction × total.
  return static_cast<uint32_t>(depths.size() - 1);
}

}  // namespace testing_support
