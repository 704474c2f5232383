// A connection as one machine of an online game holds it to another: the host's to each joiner,
// a joiner's to its host. Every machine says something on each of its connections at least once
// a second, in the lobby, in a battle and between battles, so that silence means a machine is
// gone rather than that it had nothing to say, and so that a home router keeps the way open.
#pragma once

#include <algorithm>
#include <cstdint>

#include "toolkit/net.h"

namespace veltrach::net {

// The longest a machine goes without saying anything on a connection.
constexpr uint64_t kKeepAliveMicros = 1'000'000;
// A machine silent this long in a battle has its slots cleared until it is heard again.
constexpr uint64_t kSilenceMicros = 3'000'000;
// A connection that has not said who it is within this time is let go.
constexpr uint64_t kHelloMicros = 2'000'000;

struct Connection {
  tk::PeerId id = 0;
  int machine = -1;  // the machine at the other end; -1 until its Hello is taken
  uint64_t connected_at = 0;
  uint64_t last_heard = 0;
  uint64_t last_sent = 0;

  bool Introduced() const { return machine >= 0; }
  bool KeepAliveDue(uint64_t now) const { return now - last_sent >= kKeepAliveMicros; }
  // How long the other end has been silent, counted from `since` at the earliest: what a machine
  // said or did not say before a battle began counts for nothing in it.
  uint64_t SilentFor(uint64_t now, uint64_t since) const {
    const uint64_t from = std::max(last_heard, since);
    return now > from ? now - from : 0;
  }
};

// How machines are named to people, in the lobby and in the log alike: the host is machine 1.
inline int MachineNumber(int machine) {
  return machine + 1;
}

}  // namespace veltrach::net
