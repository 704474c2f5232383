// This machine's side of the rendezvous service (net/rendezvous_wire.h), as a host or as a
// joiner. A host registers, keeps its code alive, and is handed each joiner's description to
// answer; a joiner looks a code up, gives its description, and waits for the host's. Every
// request is resent until its answer comes, and a joiner that cannot get through says which step
// failed within give_up_micros (10 s).
//
// No sockets and no clock here, as in the Session: the caller passes each datagram from the
// service and the time (its own clock, in microseconds), calls Poll often, and sends what
// TakeOutgoing gives to the service's address. The descriptions are the ICE agent's text,
// opaque here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/rendezvous_wire.h"

namespace veltrach::rendezvous {

constexpr uint64_t kResendMicros = 500'000;
constexpr uint64_t kPollMicros = 250'000;
constexpr uint64_t kGiveUpMicros = 10'000'000;

enum class Failure : uint8_t {
  None,
  BadCode,           // what was typed cannot be a code
  NoSuchCode,        // no game has that code
  ServiceSilent,     // the service did not answer
  ServiceVersion,    // the service speaks another version
  ServiceBusy,       // the service asked to slow down
  ServiceFull,       // the service had no room
  ServiceRefused,    // the service found a request not well formed
  IntroductionLost,  // the service let the introduction go before the host answered
  NotDescribed,      // this machine's own description was not ready in time
  HostUnreached,     // the service could not get the description to the host
  HostSilent,        // the host had it and did not answer
};

class Client {
 public:
  struct Options {
    uint64_t seed = 1;  // the registration's nonce comes from it
    uint64_t give_up_micros = kGiveUpMicros;
    std::string service_name = "the rendezvous service";  // as the sentences name it
  };
  enum class State {
    Idle,
    Registering,  // host: waiting for a code
    Hosting,      // host: code() holds; introductions come
    LookingUp,    // joiner: waiting for the service to find the code
    Describing,   // joiner: found; waiting for this machine's description (Offer)
    Offering,     // joiner: handing the description over
    Waiting,      // joiner: waiting for the host's answer
    Answered,     // joiner: host_description() holds
    Failed,       // see failure()
  };

  // A joiner's description for this host to answer.
  struct Introduction {
    uint32_t id = 0;
    Address joiner;  // where the service saw the joiner
    std::string description;
  };

  explicit Client(Options options);

  // The host's side: asks for a code, then keeps it alive.
  void Host(uint64_t now);
  // Lets the code go (the service is told) and goes back to Idle.
  void Leave();
  std::vector<Introduction> TakeIntroductions();
  // This host's description for the joiner of introduction `id`; false when it cannot be one
  // (empty, longer than kMaxDescription, or not text).
  bool AnswerIntroduction(uint32_t id, const std::string& description, uint64_t now);

  // The joiner's side: looks up a code as a person typed it; false (and Failed, BadCode) when it
  // cannot be one.
  bool Join(const std::string& typed, uint64_t now);
  // This machine's description, once the code is found (Describing); false as for an answer.
  bool Offer(const std::string& description, uint64_t now);

  // A datagram from the service's address.
  void Receive(const std::string& datagram, uint64_t now);
  // Resends, refreshes, polls and gives up as the time says.
  void Poll(uint64_t now);
  // Datagrams for the service, in order.
  std::vector<std::string> TakeOutgoing();

  State state() const { return state_; }
  Failure failure() const { return failure_; }
  // The failure as a sentence: "no game has the code K7M2QP", ...
  std::string FailureText() const;
  // The code: the host's own, or the one a joiner looks up.
  const std::optional<Code>& code() const { return code_; }
  // The servers and credentials for this machine's ICE agent, once the service has answered.
  const IceServers& ice() const { return ice_; }
  // Where the service saw this machine.
  const Address& seen() const { return seen_; }
  // The joiner's result: the host's description, and where the service saw the host.
  const std::string& host_description() const { return host_description_; }
  const Address& host_address() const { return host_address_; }
  // Datagrams refused, by why.
  const std::map<std::string, uint64_t>& refused() const { return refused_; }

 private:
  struct Pending {
    Datagram request;
    std::string bytes;
    uint64_t next_send = 0;
    uint64_t first_sent = 0;
  };
  struct Assembly {
    uint8_t count = 0;
    uint8_t have = 0;
    std::array<std::string, kMaxPieces> pieces;
    bool Complete() const { return count > 0 && have == (1U << count) - 1; }
    bool Store(const Piece& p);
    std::string Text() const;
  };

  uint32_t Ask(Datagram request, uint64_t now, uint64_t resend_after = 0);
  void Fail(Failure failure, uint16_t detail = 0);
  void OnAnswer(const Pending& asked, const Datagram& d, uint64_t now);
  void OnError(const Pending& asked, const Datagram& d, uint64_t now);
  void OnIntroduce(const Datagram& d);
  void Register(uint64_t now);
  void PollNext(uint64_t now);
  void Refuse(const std::string& why) { ++refused_[why]; }

  Options options_;
  State state_ = State::Idle;
  Failure failure_ = Failure::None;
  uint16_t failure_detail_ = 0;
  std::string bad_code_;
  uint64_t nonce_;
  uint32_t next_request_ = 1;
  std::map<uint32_t, Pending> pending_;
  std::vector<std::string> out_;
  std::map<std::string, uint64_t> refused_;

  std::optional<Code> code_;
  uint64_t token_ = 0;
  IceServers ice_;
  Address seen_;
  uint64_t started_ = 0;     // when the join or the registration began
  uint64_t last_heard_ = 0;  // when the service last answered

  // Host
  uint64_t refresh_every_ = 2'000'000;
  uint64_t next_refresh_ = 0;
  std::map<uint32_t, Assembly> incoming_;  // introductions being put together
  std::vector<uint32_t> surfaced_;         // introductions already handed over, newest last
  std::vector<Introduction> introductions_;

  // Joiner
  Ticket ticket_;
  uint8_t offered_ = 0;  // pieces the service has taken
  uint8_t offer_count_ = 0;
  bool heard_waiting_ = false;
  bool delivered_ = false;
  uint64_t next_poll_ = 0;
  Assembly answer_;
  std::string host_description_;
  Address host_address_;
};

}  // namespace veltrach::rendezvous
