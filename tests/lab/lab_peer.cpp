// One machine of the network lab: the game's own online play (battle/online.h: the session on
// the real ENet transport, and the host's request to its router for the port), with no window
// and no sound. It hosts or joins, its person drives a slot from a seeded pattern with the
// computer beside, plays one battle to its result and leaves, printing plain lines for the lab's
// scripts to wait on and compare:
//
//   hosting PORT                   the host took its port
//   lobby: TEXT                    what the host's lobby says about the router, on each change
//   joined as machine N            a joiner is in the host's lobby
//   battle                         the battle began here
//   result: TEXT                   its result, as the result box says it
//   frames: N / digest: HEX        the last sealed frame and the digest of the state after it
//   replay: HEX                    a hash of the replay's bytes (the same on every machine)
//   left                           it left the game; the router's port is closed again
//   error: TEXT                    what went wrong (then exit status 1)
//
// A test tool, never installed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "battle/lifecycle.h"
#include "battle/online.h"
#include "battle/replay.h"
#include "net/address.h"
#include "net/session.h"
#include "sim/digest.h"
#include "sim/input.h"

namespace {

using veltrach::net::Session;
using Clock = std::chrono::steady_clock;

struct Options {
  bool host = false;
  uint16_t port = 0;
  std::string join;
  uint64_t seed = 1;
  int16_t armour = 2;
  int16_t reload = 100;
  int machines = 2;   // the host starts once this many machines each have a person in
  int computers = 2;  // the host leaves this many slots after the people to the computer
  uint32_t lease = tk::kPortMapLeaseSeconds;
  int deadline = 60;  // seconds
};

[[noreturn]] void Fail(const std::string& why) {
  std::printf("error: %s\n", why.c_str());
  std::fflush(stdout);
  veltrach::LeaveOnline();
  std::exit(1);
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: lab_peer (--host [PORT] | --join ADDRESS[:PORT]) [--seed N] [--armour N]\n"
               "                [--reload MS] [--machines N] [--computers N] [--lease S]\n"
               "                [--deadline S]\n");
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  std::string error;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    const auto number = [&] {
      if (!more) Usage();
      return std::strtoll(argv[++i], nullptr, 10);
    };
    if (a == "--host") {
      o.host = true;
      if (more && argv[i + 1][0] != '-' && !veltrach::net::ParsePort(argv[++i], o.port, error))
        Usage();
    } else if (a == "--join" && more) {
      o.join = argv[++i];
    } else if (a == "--seed") {
      o.seed = static_cast<uint64_t>(number());
    } else if (a == "--armour") {
      o.armour = static_cast<int16_t>(number());
    } else if (a == "--reload") {
      o.reload = static_cast<int16_t>(number());
    } else if (a == "--machines") {
      o.machines = static_cast<int>(number());
    } else if (a == "--computers") {
      o.computers = static_cast<int>(number());
    } else if (a == "--lease") {
      o.lease = static_cast<uint32_t>(number());
    } else if (a == "--deadline") {
      o.deadline = static_cast<int>(number());
    } else {
      Usage();
    }
  }
  if (o.host == !o.join.empty()) Usage();
  return o;
}

// What a slot's person asks for at a frame: a way to go held for a while, the trigger always
// down, drawn from the seed and the frame alone, so every run of the lab plays alike.
uint8_t PersonAt(uint64_t seed, int slot, uint32_t frame) {
  uint64_t x = seed * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(slot) * 0xBF58476D1CE4E5B9ULL +
               frame / 40;
  x ^= x >> 31;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 29;
  uint8_t held = veltrach::kRequestFire;
  if (x % 4 == 1) held |= veltrach::kRequestLeft;
  if (x % 4 == 2) held |= veltrach::kRequestRight;
  if ((x >> 8) % 4 != 0) held |= veltrach::kRequestForward;
  return held;
}

// FNV-1a, 64 bits: enough to tell two files apart in a line.
uint64_t Hash(const std::string& bytes) {
  uint64_t h = 0xCBF29CE484222325ULL;
  for (const char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001B3ULL;
  }
  return h;
}

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Machines with a person in some slot, the host's own among them.
int MachinesIn(const Session& s) {
  uint32_t seen = 0;
  for (int slot = 1; slot <= veltrach::kSlots; ++slot) {
    const uint8_t d = s.lobby().drivers[static_cast<size_t>(slot)];
    if (d >= veltrach::net::kPersonOf) seen |= 1U << (d - veltrach::net::kPersonOf);
  }
  return __builtin_popcount(seen);
}

void Report(const Session& s) {
  const veltrach::BattleState& end = s.Confirmed();
  Say("result: " + veltrach::ResultMessage(end));
  Say("frames: " + std::to_string(end.frame));
  Say("digest: " + Hex(veltrach::Digest(end)));
  if (s.SealedFrom() == 0) {
    const veltrach::Replay replay = veltrach::ReplayOfSealed(s.Beginning(), s.SealedLog(), 1);
    Say("replay: " + Hex(Hash(veltrach::EncodeReplay(replay))));
  } else {
    Say("replay: none (took up the battle at frame " + std::to_string(s.SealedFrom()) + ")");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  std::string error;
  if (o.host) {
    uint16_t port = o.port;
    if (!veltrach::HostOnline(port, error, o.lease)) Fail(error);
    Say("hosting " + std::to_string(port));
    Session& s = *veltrach::Online();
    s.SetSettings(o.armour, o.reload);
    for (int slot = o.machines + 1; slot <= veltrach::kSlots; ++slot) {
      s.SetDriver(slot, slot <= o.machines + o.computers ? veltrach::net::kDriverComputer
                                                         : veltrach::net::kDriverNobody);
    }
  } else {
    std::string address;
    uint16_t port = 0;
    if (!veltrach::net::ParseHostAddress(o.join, address, port, error)) Fail(error);
    if (!veltrach::JoinOnline(address, port, error)) Fail(error);
  }

  const auto deadline = Clock::now() + std::chrono::seconds(o.deadline);
  std::string said;
  bool joined = false;
  bool began = false;
  Clock::time_point over_at{};
  for (;;) {
    if (Clock::now() > deadline) Fail("not done within " + std::to_string(o.deadline) + " s");
    Session* s = veltrach::Online();
    if (s->state() == Session::State::Battle) {
      veltrach::PerSlot<uint8_t> held{};
      for (int slot = 1; slot <= veltrach::kSlots; ++slot) {
        if ((s->MySlots() >> (slot - 1) & 1) != 0) {
          held[static_cast<size_t>(slot)] = PersonAt(o.seed, slot, s->Battle().frame);
        }
      }
      s->SetRequests(held);
    }
    veltrach::PollOnline();
    const std::string now_said = veltrach::WhereOthersJoin();
    if (now_said != said) {
      said = now_said;
      Say("lobby: " + said);
    }
    switch (s->state()) {
      case Session::State::Failed:
        Fail(s->failure());
      case Session::State::Lobby:
        if (!joined && !o.host) {
          joined = true;
          Say("joined as machine " + std::to_string(s->machine()));
          s->TakeSlot(s->machine() + 1, true);
        }
        if (o.host && !began && MachinesIn(*s) >= o.machines && s->CanStart()) {
          s->StartBattle(veltrach::OnlineNow());
        }
        break;
      case Session::State::Battle:
        if (!began) Say("battle");
        began = true;
        break;
      case Session::State::Over:
        if (over_at == Clock::time_point{}) {
          over_at = Clock::now();
          Report(*s);
        }
        // A joiner leaves at once; the host waits for the others to leave first (they are
        // told of the last frames a moment after it), or a few seconds at most.
        if (!o.host || s->Connections() == 0 || Clock::now() > over_at + std::chrono::seconds(5)) {
          veltrach::LeaveOnline();
          Say("left");
          return 0;
        }
        break;
      case Session::State::Idle:
      case Session::State::Joining:
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
