// Online games on real sockets: a host and up to seven more machines, each a Session on an ENet
// transport of its own on 127.0.0.1, all in this one thread, polled in turn on the monotonic
// clock. Their people drive from a seeded script, moving, turning and firing, and with one point
// of armour the battle is decided within seconds; every machine must then keep the same sealed
// digests and the same replay file to the byte. The same through the fault proxy, and a machine
// whose link is cut for a while. Every wait has a deadline: a game that does not get there fails
// saying what it was waiting for.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "battle/online.h"
#include "battle/replay.h"
#include "net/session.h"
#include "sim/input.h"
#include "support/udp_proxy.h"
#include "toolkit/net.h"

namespace veltrach::net {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

uint64_t NowMicros() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
          .count());
}

uint64_t Next(uint64_t& state) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return state >> 33;
}

// What one slot's person asks for, frame by frame: a way to go held for 20 to 60 frames at a
// time (mostly forward, turning now and then), and the trigger always held, so that shells fly
// from the moment play begins.
class Person {
 public:
  explicit Person(uint64_t seed) : random_(seed) {}

  uint8_t At(uint32_t frame) {
    while (frame >= next_change_) {
      next_change_ += 20 + static_cast<uint32_t>(Next(random_) % 40);
      held_ = kRequestFire;
      switch (Next(random_) % 4) {
        case 1:
          held_ |= kRequestLeft;
          break;
        case 2:
          held_ |= kRequestRight;
          break;
        default:
          break;
      }
      if (Next(random_) % 4 != 0) held_ |= kRequestForward;
    }
    return held_;
  }

 private:
  uint64_t random_;
  uint32_t next_change_ = 0;
  uint8_t held_ = 0;
};

struct Machine {
  std::unique_ptr<tk::Transport> transport;
  std::unique_ptr<Session> session;
  std::vector<std::string> log;
  std::vector<Person> people;  // by slot, [0] unused
};

// A UDP port of 127.0.0.1 that nobody holds now, for the host to take; 0 when none is had.
uint16_t FreePort() {
  const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (probe < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(probe);
  return bound ? ntohs(address.sin_port) : 0;
}

class Table {
 public:
  ~Table() {
    // The others are told, so that nothing is left waiting on a port of ours.
    for (auto& m : machines_) {
      if (m->session != nullptr) m->session->Leave();
    }
  }

  Machine& machine(int i) { return *machines_[static_cast<size_t>(i)]; }
  Session& session(int i) { return *machine(i).session; }
  int count() const { return static_cast<int>(machines_.size()); }
  test_net::UdpProxy& proxy() { return *proxy_; }

  // The host, and `joiners` more; those in `proxied` (1 for the first joiner) reach the host
  // through the fault proxy, doing to each direction what `link` says.
  void SetUp(int joiners, const std::vector<int>& proxied = {},
             const test_net::Impairment& link = {}) {
    for (int i = 0; i <= joiners; ++i) {
      auto m = std::make_unique<Machine>();
      std::string error;
      m->transport = tk::platform::CreateTransport(error);
      ASSERT_NE(m->transport, nullptr) << error;
      Session::Options options;
      options.game_version = "test";
      options.seed = 7000 + static_cast<uint64_t>(i);
      m->session = std::make_unique<Session>(*m->transport, options);
      std::vector<std::string>* log = &m->log;
      m->session->log = [log](const std::string& line) { log->push_back(line); };
      for (int slot = 0; slot <= kSlots; ++slot) {
        m->people.emplace_back(static_cast<uint64_t>(100 * i + slot));
      }
      machines_.push_back(std::move(m));
    }
    // The port is free when looked at; another program may take it before the host does.
    uint16_t port = 0;
    std::string error = "no free port";
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
      uint16_t wanted = FreePort();
      if (wanted != 0 && session(0).Host(wanted, error)) port = wanted;
    }
    ASSERT_NE(port, 0) << "the host cannot take a port: " << error;
    if (!proxied.empty()) {
      proxy_ = std::make_unique<test_net::UdpProxy>(19);
      ASSERT_TRUE(proxy_->Start(port, error)) << error;
      proxy_->SetToServer(link);
      proxy_->SetToClients(link);
    }
    for (int i = 1; i <= joiners; ++i) {
      const bool through = std::find(proxied.begin(), proxied.end(), i) != proxied.end();
      ASSERT_TRUE(session(i).Join("127.0.0.1", through ? proxy_->Port() : port, NowMicros(), error))
          << error;
    }
    RunUntil(seconds(5), "every machine in the lobby", [&] {
      for (int i = 1; i < count(); ++i) {
        if (session(i).state() != Session::State::Lobby) return false;
      }
      return true;
    });
    // Each joiner's person takes the slot after its machine's number; the host's keeps slot 1,
    // and the computer drives whatever is left.
    for (int i = 1; i < count(); ++i) session(i).TakeSlot(i + 1, true);
    RunUntil(seconds(5), "every joiner's slot taken", [&] {
      for (int i = 1; i < count(); ++i) {
        if (session(0).lobby().drivers[static_cast<size_t>(i + 1)] !=
            kPersonOf + session(i).machine()) {
          return false;
        }
      }
      return true;
    });
  }

  // Polls every machine once, its people holding what the script says for the frame it is at,
  // then lets the proxy forward what is due, waiting a millisecond at most.
  void Round() {
    for (auto& m : machines_) {
      Session& s = *m->session;
      if (s.state() == Session::State::Battle) {
        PerSlot<uint8_t> held{};
        const uint8_t mine = s.MySlots();
        for (int slot = 1; slot <= kSlots; ++slot) {
          if ((mine >> (slot - 1) & 1) != 0) {
            held[static_cast<size_t>(slot)] =
                m->people[static_cast<size_t>(slot)].At(s.Battle().frame);
          }
        }
        s.SetRequests(held);
      }
      s.Poll(NowMicros());
    }
    if (proxy_ != nullptr) {
      proxy_->PumpFor(1);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }

  // Runs until `done`; past `limit` the test fails, naming what did not come.
  void RunUntil(Clock::duration limit, const std::string& what, const std::function<bool()>& done) {
    const auto end = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() >= end) {
        FAIL() << what << ": not within " << std::chrono::duration_cast<milliseconds>(limit).count()
               << " ms; " << Status();
      }
      Round();
    }
  }
  void RunFor(Clock::duration time) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end) Round();
  }

  // Where each machine stands, for a failure's message.
  std::string Status() {
    std::string s;
    for (int i = 0; i < count(); ++i) {
      const Session& m = session(i);
      s += "machine " + std::to_string(i) + ": state " +
           std::to_string(static_cast<int>(m.state())) + ", frame " +
           std::to_string(m.Battle().frame) + ", sealed " + std::to_string(m.Confirmed().frame);
      if (!m.failure().empty()) s += " (" + m.failure() + ")";
      s += "; ";
    }
    return s;
  }

  // The host starts a battle of one point of armour and a gun loaded again every frame, and it
  // is played to its result.
  void PlayToTheEnd(Clock::duration limit) {
    session(0).SetSettings(1, 1);
    ASSERT_TRUE(session(0).CanStart());
    session(0).StartBattle(NowMicros());
    RunUntil(limit, "the battle decided on every machine", [&] {
      for (int i = 0; i < count(); ++i) {
        if (session(i).state() == Session::State::Failed) return true;
        if (session(i).state() != Session::State::Over) return false;
      }
      return true;
    });
    for (int i = 0; i < count(); ++i) {
      ASSERT_EQ(session(i).state(), Session::State::Over)
          << "machine " << i << ": " << session(i).failure() << "; " << Status();
    }
  }

 private:
  std::vector<std::unique_ptr<Machine>> machines_;
  std::unique_ptr<test_net::UdpProxy> proxy_;
};

// Every machine kept the whole battle, frame for frame as the host sealed it: the same digests
// and the same replay file, of a decided battle.
void ExpectTheSameBattleEverywhere(Table& table) {
  Session& host = table.session(0);
  ASSERT_EQ(host.Confirmed().outcome, Outcome::Decided);
  const Replay replay = ReplayOfSealed(host.Beginning(), host.SealedLog(), host.SealedFrom() + 1);
  EXPECT_EQ(replay.end, ReplayEnd::Decided);
  EXPECT_EQ(replay.frames, host.Confirmed().frame);
  const std::string file = EncodeReplay(replay);
  for (int i = 0; i < table.count(); ++i) {
    SCOPED_TRACE("machine " + std::to_string(i));
    const Session& s = table.session(i);
    EXPECT_EQ(s.SealedFrom(), 0U) << "it kept the battle from its start";
    EXPECT_EQ(s.SealedDigests(), host.SealedDigests());
    EXPECT_EQ(s.Confirmed().survivor, host.Confirmed().survivor);
    EXPECT_TRUE(EncodeReplay(ReplayOfSealed(s.Beginning(), s.SealedLog(), s.SealedFrom() + 1)) ==
                file)
        << "the replay files differ";
    EXPECT_EQ(s.stats().desyncs, 0U);
    for (const auto& [why, n] : s.stats().refused)
      ADD_FAILURE() << n << " messages refused: " << why;
  }
}

TEST(OnlineSocketsTest, EightMachinesPlayABattleToTheSameEnd) {
  Table table;
  ASSERT_NO_FATAL_FAILURE(table.SetUp(7));
  ASSERT_NO_FATAL_FAILURE(table.PlayToTheEnd(seconds(20)));
  ExpectTheSameBattleEverywhere(table);
}

TEST(OnlineSocketsTest, MachinesBehindABadLinkPlayToTheSameEnd) {
  Table table;
  // Three of five machines 60 to 80 ms from the host and back, a few datagrams lost, some held
  // back behind later ones; the computer drives the three slots nobody took.
  const test_net::Impairment bad{
      .delay_ms = 30, .jitter_ms = 10, .loss = 0.03, .reorder = 0.1, .reorder_ms = 20};
  ASSERT_NO_FATAL_FAILURE(table.SetUp(4, {1, 2, 3}, bad));
  ASSERT_NO_FATAL_FAILURE(table.PlayToTheEnd(seconds(20)));
  ExpectTheSameBattleEverywhere(table);
  EXPECT_GT(table.proxy().ToServer().lost + table.proxy().ToClients().lost, 0U);
  EXPECT_GT(table.proxy().ToServer().held_back + table.proxy().ToClients().held_back, 0U);
}

bool Logged(const Machine& m, const std::string& piece) {
  return std::any_of(m.log.begin(), m.log.end(), [&](const std::string& line) {
    return line.find(piece) != std::string::npos;
  });
}

// The link of one machine goes dead for 5 s, longer than the host waits: its slot is cleared
// from a named frame, and within 2 s of the link's return the machine drives again, agreeing
// with the others.
TEST(OnlineSocketsTest, AMachineCutOffIsClearedAndTakenBack) {
  Table table;
  ASSERT_NO_FATAL_FAILURE(table.SetUp(2, {2}));
  Session& host = table.session(0);
  // Armour enough for the battle to outlast it all.
  host.SetSettings(40, 200);
  host.StartBattle(NowMicros());
  table.RunFor(milliseconds(500));
  ASSERT_EQ(host.state(), Session::State::Battle);

  const test_net::Impairment dead{.loss = 1.0};
  table.proxy().SetToServer(dead);
  table.proxy().SetToClients(dead);
  const auto cut = Clock::now();
  ASSERT_NO_FATAL_FAILURE(table.RunUntil(seconds(5), "the host giving up on machine 2", [&] {
    return Logged(table.machine(0), "machine 3 is silent: its slots are nobody's from frame");
  }));
  // 3 s from the last it heard, which was on its way as the link went.
  EXPECT_GE(Clock::now() - cut, milliseconds(2900)) << "the host waits 3 s";
  const size_t cleared_by = host.SealedLog().size();
  // Silent for 5 s in all: longer than ENet keeps a connection with no answer, so that the
  // machine comes back through a new one.
  table.RunFor(seconds(5) - (Clock::now() - cut));
  bool cleared = false;
  for (size_t f = 0; f < host.SealedLog().size(); ++f) {
    const SealedFrame& sealed = host.SealedLog()[f];
    cleared |= (sealed.cleared >> 2 & 1) != 0;  // slot 3, machine 2's
    if (f >= cleared_by) {
      EXPECT_EQ(sealed.masks[3], 0) << "nobody drives slot 3 at frame " << f;
    }
  }
  EXPECT_TRUE(cleared);

  // The link comes back; within 2 s the host seals what machine 2's person asks for (the
  // trigger is always held, so anything but nothing).
  table.proxy().SetToServer({});
  table.proxy().SetToClients({});
  const size_t back_from = host.SealedLog().size();
  ASSERT_NO_FATAL_FAILURE(table.RunUntil(seconds(2), "machine 2 driving again", [&] {
    for (size_t f = back_from; f < host.SealedLog().size(); ++f) {
      if (host.SealedLog()[f].masks[3] != 0) return true;
    }
    return false;
  }));
  EXPECT_TRUE(Logged(table.machine(0), "machine 3 is back"));
  // ENet may still end the connection a second or so after the link came back (its waits for
  // an answer had grown long by then): the machine comes through that too, on a new one.
  table.RunFor(milliseconds(2500));

  // Every machine agrees with the host over every frame it stepped, machine 2 from where it
  // took the battle up again.
  for (int i = 0; i < table.count(); ++i) {
    SCOPED_TRACE("machine " + std::to_string(i));
    const Session& s = table.session(i);
    EXPECT_EQ(s.state(), Session::State::Battle) << s.failure();
    EXPECT_GT(s.Confirmed().frame, host.SealedLog().size() - 60) << "it keeps up";
    for (uint32_t f = s.SealedFrom(); f < s.SealedFrom() + s.SealedDigests().size(); ++f) {
      const uint64_t theirs = s.SealedDigests()[f - s.SealedFrom()];
      if (theirs == 0 || f >= host.SealedDigests().size()) continue;
      ASSERT_EQ(theirs, host.SealedDigests()[f]) << "frame " << f;
    }
    EXPECT_EQ(s.stats().desyncs, 0U);
    for (const auto& [why, n] : s.stats().refused)
      ADD_FAILURE() << n << " messages refused: " << why;
  }
}

}  // namespace
}  // namespace veltrach::net
