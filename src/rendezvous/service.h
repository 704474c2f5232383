// The rendezvous service's logic: join codes for hosts, introductions of joiners to them, and the
// limits that keep it answering whatever arrives. It reads no clock and opens no socket: the
// program's loop hands it each datagram with the address it came from and the time, and sends
// what it asks to be sent; tests do the same on a virtual clock.
//
// What it keeps, all in memory and each table capped (the entry untouched longest let go first):
// the hosts with their codes, the introductions under way, and the rate limits of the addresses
// and networks requests came from. A code lives while its host refreshes it and is gone
// `expires_ms` after the last refresh. Look-ups are limited per address, per network (a /24, or
// a /48 for IPv6) and in all, before any code is looked at, so that codes cannot be found by
// trying: a refused look-up says nothing about the code it asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/rendezvous_wire.h"
#include "rendezvous/lru.h"

namespace veltrach::rendezvous {

// A rate: `per_second` on average, with up to `burst` at once.
struct Rate {
  double per_second = 1;
  double burst = 1;
};

struct Limits {
  size_t hosts = 10000;
  size_t hosts_per_address = 8;
  size_t introductions = 2000;
  size_t introductions_per_code = 8;
  size_t addresses = 65536;   // rate-limit entries for single addresses (an IPv6 /64 counts as one)
  size_t networks = 16384;    // and for networks
  Rate requests{20, 40};      // any request, per address
  Rate lookups{6.0 / 60, 6};  // look-ups per address
  Rate network_lookups{30.0 / 60, 30};  // look-ups per network
  Rate all_lookups{10, 100};            // look-ups from everywhere together
  Rate registrations{6.0 / 60, 4};      // codes asked for, per address
};

struct Config {
  std::vector<Server> servers;  // named to every host and joiner
  std::string turn_secret;      // coturn's static-auth-secret; needed when a TURN server is named
  uint32_t turn_lifetime_s = 600;
  uint32_t refresh_ms = 2000;   // what hosts are told: refresh this often
  uint32_t expires_ms = 30000;  // a code is gone this long after its last refresh
  Limits limits;
};

// The time as the loop read it: a steady clock for everything the service decides, and the unix
// time for the expiry written into TURN credentials, which coturn compares with its own clock.
struct Now {
  uint64_t ms = 0;
  int64_t unix_seconds = 0;
};

struct ServiceStats {
  uint64_t received = 0;
  uint64_t sent = 0;
  std::map<std::string, uint64_t> refused;  // datagrams refused, by why
  uint64_t registered = 0;
  uint64_t expired = 0;
  uint64_t hosts_let_go = 0;  // for room, before their time
  uint64_t found = 0;
  uint64_t not_found = 0;
  uint64_t slowed = 0;  // requests refused for their rate
  uint64_t introductions = 0;
  uint64_t answers = 0;
  uint64_t introductions_let_go = 0;
};

class Service {
 public:
  // Fills bytes with the service's own unguessable randomness (the program's is the kernel's).
  using Random = std::function<void(uint8_t* bytes, size_t size)>;

  struct Outgoing {
    Address to;
    std::string bytes;
  };

  Service(Config config, Random random);

  void Receive(const Address& from, const std::string& bytes, const Now& now);
  // Lets expired codes and introductions go and sends introductions again to hosts that have not
  // said they have them. The loop calls it at least every 100 ms.
  void Tick(const Now& now);

  std::vector<Outgoing> TakeOutgoing();
  // Lines for the log, one per notable event.
  std::vector<std::string> TakeLog();

  const ServiceStats& stats() const { return stats_; }
  size_t hosts() const { return hosts_.size(); }
  size_t introductions() const { return intros_.size(); }
  size_t addresses() const { return sources_.size(); }
  size_t networks() const { return networks_.size(); }
  // About how many bytes the tables hold, and the most they can ever hold under these limits.
  size_t BytesHeld() const;
  static size_t MostBytes(const Limits& limits);

 private:
  struct Bucket {
    double tokens = -1;  // below 0: not yet used, full
    uint64_t at_ms = 0;
  };
  struct Source {
    Bucket requests, lookups, registrations;
    uint64_t told_ms = 0;    // when it was last told to slow down
    uint64_t warned_ms = 0;  // when the log last said so
    bool told = false, warned = false;
  };
  struct Description {
    uint8_t count = 0;
    uint8_t have = 0;  // bit i: piece i
    std::array<std::string, kMaxPieces> pieces;
    bool Complete() const { return count > 0 && have == (1U << count) - 1; }
    std::string Text() const;
  };
  struct Host {
    Code code{};
    uint64_t token = 0;
    std::string nonce_key;
    std::string source_key;  // the address it registered from, for the count per address
    Address address;
    uint64_t refreshed_ms = 0;
    std::vector<uint32_t> intros;  // oldest first
  };
  struct Intro {
    uint32_t id = 0;
    uint64_t code = 0;
    uint64_t mac = 0;
    Address joiner;
    uint64_t created_ms = 0;
    Description offer, answer;
    uint8_t delivered = 0;  // pieces of the offer the host said it has
    uint64_t pushed_ms = 0;
    uint32_t pushes = 0;
  };

  void Handle(const Address& from, const Datagram& d, const Now& now);
  void OnRegister(const Address& from, Source& source, const Datagram& d, const Now& now);
  void OnLookup(const Address& from, Source& source, const Datagram& d, const Now& now);
  void OnOffer(const Address& from, const Datagram& d, const Now& now);
  void OnPoll(const Datagram& d, const Now& now);
  void OnHostRequest(const Address& from, const Datagram& d, const Now& now);

  Source& SourceOf(const Address& from);
  bool Take(Bucket& b, const Rate& rate, const Now& now) const;
  uint16_t SecondsUntil(const Bucket& b, const Rate& rate) const;
  void SlowDown(const Datagram& request, Source& s, uint16_t seconds, const char* what,
                const Now& now);

  Datagram HostingFor(const Host& h, const Address& seen, const Now& now);
  IceServers IceFor(const Now& now);
  Ticket TicketFor(uint64_t code, uint32_t issued, uint32_t salt) const;
  bool TicketGood(const Code& code, const Ticket& t, const Now& now) const;
  Code DrawCode();
  uint64_t Draw64();

  void RemoveHost(uint64_t key, const char* why);
  void RemoveIntro(uint32_t id);
  void Push(Intro& intro, const Host& host, const Now& now);

  void Answer(const Datagram& request, Datagram answer);
  void Refuse(const Datagram& request, ErrorKind error, uint16_t detail = 0);
  void Send(const Address& to, const Datagram& d);
  // A line of the log, of a kind the summary counts it by when the minute has had its share.
  void Log(const char* kind, std::string line);
  void Count(const std::string& why) {
    ++stats_.refused[why];
    ++refused_lately_[why];
  }

  Config config_;
  Random random_;
  std::string key_;  // the ticket's secret, drawn at start

  LruTable<uint64_t, Host> hosts_;                      // by code, the most lately refreshed first
  std::unordered_map<std::string, uint64_t> by_nonce_;  // a Register resent -> its code
  std::unordered_map<std::string, size_t> hosts_per_source_;  // live codes per address
  LruTable<uint32_t, Intro> intros_;                          // the newest first
  std::unordered_map<std::string, uint32_t> intro_by_ticket_;
  uint32_t next_intro_ = 1;
  LruTable<std::string, Source> sources_;
  LruTable<std::string, Bucket> networks_;
  Bucket all_lookups_;

  // Where the current request came from and how long it was: no answer may be longer.
  Address asker_;
  size_t asked_size_ = 0;

  std::vector<Outgoing> out_;
  std::vector<std::string> log_;
  std::map<std::string, uint64_t> refused_lately_;
  std::map<std::string, uint64_t> left_out_;
  int lines_lately_ = 0;
  uint64_t summary_ms_ = 0;
  ServiceStats stats_;
};

}  // namespace veltrach::rendezvous
