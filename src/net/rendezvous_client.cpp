/*
 * Drives a host's or a joiner's exchange with the rendezvous service as a state machine with no
 * sockets or clock of its own. Each request goes through Ask, which numbers it, queues its bytes
 * in out_ and keeps it in pending_ until an answer with the same request number arrives. Receive
 * decodes a datagram and hands it to OnAnswer, OnError or OnIntroduce, which move the state:
 * Registering to Hosting for a host, and LookingUp, Describing, Offering, Waiting, Answered for a
 * joiner. Poll resends, refreshes, polls and gives up by time. Descriptions travel in pieces, and
 * Assembly puts them back together.
 */
#include "net/rendezvous_client.h"

#include <algorithm>
#include <utility>

namespace veltrach::rendezvous {

namespace {

// Introductions a host keeps in hand at once, being put together or already handed over.
constexpr size_t kMostIncoming = 16;
// Ids of introductions already handed over are remembered, so that a resent Introduce is still
// accepted but not handed over twice. Past 64 ids, the oldest is forgotten.
constexpr size_t kMostSurfaced = 64;
// A host refreshes at least this often whatever the service says, and not more than once a
// second.
constexpr uint64_t kMostRefreshMicros = 5'000'000;
constexpr uint64_t kLeastRefreshMicros = 1'000'000;

// Scrambles all 64 bits, so each registration's nonce differs from the seed and from the one
// before.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Accepts only non-empty text of at most kMaxDescription bytes made of printable ASCII, CR, LF or
// tab. Any byte of 0x80 or above refuses the whole text.
bool Describable(const std::string& text) {
  if (text.empty() || text.size() > kMaxDescription) return false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (!((u >= 0x20 && u <= 0x7E) || c == '\r' || c == '\n' || c == '\t')) return false;
  }
  return true;
}

}  // namespace

// Every piece must agree with the count set by the first one stored. A repeated index is accepted
// only when its text is the same, so a resent piece does no harm. A differing piece returns false
// and changes nothing.
bool Client::Assembly::Store(const Piece& p) {
  if (count != 0 && count != p.count) return false;
  const auto bit = static_cast<uint8_t>(1U << p.index);
  if ((have & bit) != 0) return pieces[p.index] == p.text;
  count = p.count;
  have |= bit;
  pieces[p.index] = p.text;
  return true;
}

// Joins pieces 0 to count - 1 in index order, so the result is only the whole text once Complete
// holds.
std::string Client::Assembly::Text() const {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += pieces[i];
  return text;
}

Client::Client(Options options) : options_(std::move(options)), nonce_(Mix(options_.seed)) {}

// The request number wraps from 0 back to 1, so 0 is never given out. The encoded bytes are kept
// so that each resend is the same datagram. The request goes out once now and again after
// resend_after, or kResendMicros when that is 0.
uint32_t Client::Ask(Datagram request, uint64_t now, uint64_t resend_after) {
  request.request = next_request_++;
  if (next_request_ == 0) next_request_ = 1;
  Pending p;
  p.request = request;
  p.bytes = Encode(request);
  p.first_sent = now;
  p.next_send = now + (resend_after != 0 ? resend_after : kResendMicros);
  out_.push_back(p.bytes);
  pending_[request.request] = std::move(p);
  return request.request;
}

// Clearing pending_ stops every resend. The client stays Failed until Host or Join starts afresh.
void Client::Fail(Failure failure, uint16_t detail) {
  state_ = State::Failed;
  failure_ = failure;
  failure_detail_ = detail;
  pending_.clear();
}

// Used both to begin hosting and when a Refresh finds the code gone. Resetting started_ restarts
// the give-up clock, and each time a fresh nonce is drawn.
void Client::Register(uint64_t now) {
  state_ = State::Registering;
  code_.reset();
  token_ = 0;
  started_ = now;
  nonce_ = Mix(nonce_);
  Datagram d;
  d.kind = Kind::Register;
  d.nonce = nonce_;
  Ask(d, now);
}

// Drops whatever an earlier hosting or join left behind before registering.
void Client::Host(uint64_t now) {
  pending_.clear();
  incoming_.clear();
  surfaced_.clear();
  introductions_.clear();
  failure_ = Failure::None;
  last_heard_ = now;
  Register(now);
}

// The Leave takes a request number but is not kept in pending_, so it is never resent after these
// two copies.
void Client::Leave() {
  if (state_ == State::Hosting && code_) {
    Datagram d;
    d.kind = Kind::Leave;
    d.code = *code_;
    d.token = token_;
    d.request = next_request_++;
    // Nothing answers a Leave: it goes twice, and a code whose Leave is lost expires anyway.
    out_.push_back(Encode(d));
    out_.push_back(Encode(d));
  }
  pending_.clear();
  code_.reset();
  state_ = State::Idle;
}

std::vector<Client::Introduction> Client::TakeIntroductions() {
  return std::exchange(introductions_, {});
}

// One Answer request goes out per piece, each resent until the service says it was Taken. Only a
// Hosting client answers.
bool Client::AnswerIntroduction(uint32_t id, const std::string& description, uint64_t now) {
  if (state_ != State::Hosting || !Describable(description)) return false;
  for (const Piece& piece : CutDescription(description)) {
    Datagram d;
    d.kind = Kind::Answer;
    d.code = *code_;
    d.token = token_;
    d.intro = id;
    d.piece = piece;
    Ask(d, now);
  }
  return true;
}

// Resets all joiner state before the code is read. When the typed text cannot be a code, ReadCode
// leaves the text in bad_code_ for FailureText.
bool Client::Join(const std::string& typed, uint64_t now) {
  pending_.clear();
  failure_ = Failure::None;
  answer_ = Assembly{};
  host_description_.clear();
  heard_waiting_ = delivered_ = false;
  offered_ = offer_count_ = 0;
  started_ = last_heard_ = now;
  const std::optional<Code> code = ReadCode(typed, bad_code_);
  if (!code) {
    Fail(Failure::BadCode);
    return false;
  }
  code_ = code;
  state_ = State::LookingUp;
  Datagram d;
  d.kind = Kind::Lookup;
  d.code = *code_;
  Ask(d, now);
  return true;
}

// offer_count_ records how many pieces there are, and offered_ collects a bit for each piece the
// service takes. Once every bit is set, the client moves to Waiting.
bool Client::Offer(const std::string& description, uint64_t now) {
  if (state_ != State::Describing || !Describable(description)) return false;
  state_ = State::Offering;
  const std::vector<Piece> pieces = CutDescription(description);
  offer_count_ = static_cast<uint8_t>(pieces.size());
  for (const Piece& piece : pieces) {
    Datagram d;
    d.kind = Kind::Offer;
    d.code = *code_;
    d.ticket = ticket_;
    d.piece = piece;
    Ask(d, now);
  }
  return true;
}

// Asks for the lowest piece of the host's answer not yet held, or piece 0 before any piece has
// arrived. For example, with count 3 and have 0b011, want is 2. It is resent every kPollMicros
// rather than kResendMicros.
void Client::PollNext(uint64_t now) {
  uint8_t want = 0;
  while (want < answer_.count && (answer_.have >> want & 1) != 0) ++want;
  Datagram d;
  d.kind = Kind::Poll;
  d.code = *code_;
  d.ticket = ticket_;
  d.piece.index = want;
  Ask(d, now, kPollMicros);
}

// Introductions come unasked and match no request number, so they are handled before the lookup in
// pending_. last_heard_ moves only when an answer matches something asked.
void Client::Receive(const std::string& datagram, uint64_t now) {
  Refusal refusal;
  const std::optional<Datagram> d = Decode(datagram, refusal);
  if (!d) {
    Refuse(refusal.why);
    return;
  }
  if (IsRequest(d->kind)) {
    Refuse("a request, sent to a client");
    return;
  }
  if (d->kind == Kind::Introduce) {
    OnIntroduce(*d);
    return;
  }
  const auto it = pending_.find(d->request);
  if (it == pending_.end()) {
    Refuse("an answer to nothing asked");
    return;
  }
  // The entry is copied before erase, which would invalidate it.
  const Pending asked = it->second;
  pending_.erase(it);
  last_heard_ = now;
  if (d->kind == Kind::Error) {
    OnError(asked, *d, now);
  } else {
    OnAnswer(asked, *d, now);
  }
}

// An answer of the wrong kind, or for a different piece or code, is refused and its request put
// back into pending_, so that it keeps being resent. The state checks after that make late answers
// do nothing.
void Client::OnAnswer(const Pending& asked, const Datagram& d, uint64_t now) {
  const Kind kind = asked.request.kind;
  const bool fits =
      (d.kind == Kind::Hosting && (kind == Kind::Register || kind == Kind::Refresh)) ||
      (d.kind == Kind::Found && kind == Kind::Lookup && d.code == *code_) ||
      (d.kind == Kind::Taken && (kind == Kind::Offer || kind == Kind::Answer) &&
       d.piece.index == asked.request.piece.index) ||
      ((d.kind == Kind::Waiting || d.kind == Kind::Answered) && kind == Kind::Poll);
  if (!fits) {
    Refuse("an answer that does not fit its request");
    pending_[asked.request.request] = asked;  // still unanswered
    return;
  }
  switch (d.kind) {
    case Kind::Hosting:
      if (state_ != State::Registering && state_ != State::Hosting) return;
      // A Refresh answer for a code other than the present one, such as one from before a
      // re-registration, is ignored.
      if (kind == Kind::Refresh && (!code_ || d.code != *code_)) return;
      code_ = d.code;
      token_ = d.token;
      ice_ = d.ice;
      seen_ = d.seen;
      // The value is widened to 64 bits before the multiply. For example, refresh_ms 200 gives
      // 200000 µs and is raised to 1 s, while 30000 ms is lowered to 5 s.
      refresh_every_ = std::clamp<uint64_t>(uint64_t{d.refresh_ms} * 1000, kLeastRefreshMicros,
                                            kMostRefreshMicros);
      // Only the first Hosting answer starts the refresh schedule; later Refresh answers leave it
      // to Poll.
      if (state_ == State::Registering) next_refresh_ = now + refresh_every_;
      state_ = State::Hosting;
      break;
    case Kind::Found:
      if (state_ != State::LookingUp) return;
      ticket_ = d.ticket;
      ice_ = d.ice;
      seen_ = d.seen;
      state_ = State::Describing;
      break;
    case Kind::Taken:
      if (kind == Kind::Offer && state_ == State::Offering) {
        offered_ |= static_cast<uint8_t>(1U << d.piece.index);
        // For example, with offer_count_ 3 the full mask is 0b111.
        if (offered_ == (1U << offer_count_) - 1) {
          state_ = State::Waiting;
          PollNext(now);
        }
      }
      break;
    case Kind::Waiting:
      if (state_ != State::Waiting) return;
      heard_waiting_ = true;
      // Once the service reports Delivered, delivered_ stays true. Poll uses it to tell HostSilent
      // from HostUnreached.
      delivered_ = delivered_ || d.stage == Stage::Delivered;
      next_poll_ = now + kPollMicros;
      break;
    case Kind::Answered:
      if (state_ != State::Waiting) return;
      heard_waiting_ = delivered_ = true;
      // A differing piece is not stored, and another poll is scheduled.
      if (!answer_.Store(d.piece)) {
        Refuse("a piece of the host's answer that differs");
        next_poll_ = now + kPollMicros;
        return;
      }
      if (answer_.Complete()) {
        host_description_ = answer_.Text();
        host_address_ = d.seen;
        state_ = State::Answered;
      } else {
        PollNext(now);
      }
      break;
    default:
      break;
  }
}

// The order of the checks decides the outcome. A lost code on Refresh re-registers while Hosting
// and is otherwise ignored. An error to an Answer never fails the host, and SlowDown on a Refresh
// while Hosting just waits for the next refresh. Every other error fails the client.
void Client::OnError(const Pending& asked, const Datagram& d, uint64_t now) {
  const Kind kind = asked.request.kind;
  // A host's code lost at the service (it expired or the service started afresh): a new one.
  if (kind == Kind::Refresh &&
      (d.error == ErrorKind::NoSuchCode || d.error == ErrorKind::NotYours)) {
    if (state_ == State::Hosting) Register(now);
    return;
  }
  if (kind == Kind::Answer) {
    Refuse("an answer to an introduction refused");  // the joiner is gone; the host goes on
    return;
  }
  if (state_ == State::Hosting && kind == Kind::Refresh) {
    if (d.error == ErrorKind::SlowDown) return;  // refreshed next time
  }
  switch (d.error) {
    case ErrorKind::Version:
      Fail(Failure::ServiceVersion, d.detail);
      break;
    case ErrorKind::NoSuchCode:
      Fail(Failure::NoSuchCode);
      break;
    case ErrorKind::SlowDown:
      Fail(Failure::ServiceBusy, d.detail);
      break;
    case ErrorKind::Full:
      Fail(Failure::ServiceFull);
      break;
    case ErrorKind::Expired:
      Fail(Failure::IntroductionLost);
      break;
    case ErrorKind::Malformed:
    case ErrorKind::NotYours:
    case ErrorKind::Differs:
      Fail(Failure::ServiceRefused);
      break;
  }
}

// The Accept goes out before the duplicate check, because the service keeps resending until it
// hears one. When 16 introductions are already being built, a new id evicts the one with the
// lowest id.
void Client::OnIntroduce(const Datagram& d) {
  if (state_ != State::Hosting || !code_ || d.code != *code_) {
    Refuse("an introduction for no code of ours");
    return;
  }
  // Said to have arrived, every time it comes: the service sends it until it hears so.
  Datagram accept;
  accept.kind = Kind::Accept;
  accept.request = next_request_++;
  accept.code = *code_;
  accept.token = token_;
  accept.intro = d.intro;
  accept.piece.index = d.piece.index;
  out_.push_back(Encode(accept));
  if (std::find(surfaced_.begin(), surfaced_.end(), d.intro) != surfaced_.end()) return;
  if (!incoming_.contains(d.intro) && incoming_.size() >= kMostIncoming) {
    incoming_.erase(incoming_.begin());
  }
  Assembly& a = incoming_[d.intro];
  if (!a.Store(d.piece)) {
    Refuse("a piece of an introduction that differs");
    return;
  }
  if (!a.Complete()) return;
  // A complete introduction is handed over once; its id moves from incoming_ to surfaced_.
  introductions_.push_back({d.intro, d.seen, a.Text()});
  incoming_.erase(d.intro);
  surfaced_.push_back(d.intro);
  if (surfaced_.size() > kMostSurfaced) surfaced_.erase(surfaced_.begin());
}

// Giving up is checked first, so a timed-out client sends nothing more. Stale Answers are dropped
// before the resend pass so that they are not resent.
void Client::Poll(uint64_t now) {
  if (state_ == State::Idle || state_ == State::Failed || state_ == State::Answered) return;
  const bool joining = state_ == State::LookingUp || state_ == State::Describing ||
                       state_ == State::Offering || state_ == State::Waiting;
  if ((joining || state_ == State::Registering) && now >= started_ + options_.give_up_micros) {
    switch (state_) {
      case State::Describing:
        Fail(Failure::NotDescribed);
        break;
      case State::Waiting:
        // With the default 10 s, the failure is ServiceSilent when no Waiting was ever heard or
        // the service has been quiet for 5 s. Otherwise it is HostSilent if the description was
        // delivered, or HostUnreached if not.
        Fail(!heard_waiting_ || now >= last_heard_ + options_.give_up_micros / 2
                 ? Failure::ServiceSilent
             : delivered_ ? Failure::HostSilent
                          : Failure::HostUnreached);
        break;
      default:
        Fail(Failure::ServiceSilent);
        break;
    }
    return;
  }
  // A host's introductions answered for too long are given up: the joiner has given up too.
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->second.request.kind == Kind::Answer &&
        now >= it->second.first_sent + options_.give_up_micros) {
      Refuse("an answer to an introduction never taken");
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  // Resends reuse the stored bytes and request number, so a late answer to any copy still matches.
  for (auto& [id, p] : pending_) {
    if (now < p.next_send) continue;
    out_.push_back(p.bytes);
    p.next_send = now + (p.request.kind == Kind::Poll ? kPollMicros : kResendMicros);
  }
  // A second Refresh is not sent while one is outstanding, but the schedule still moves on.
  if (state_ == State::Hosting && now >= next_refresh_) {
    const bool refreshing = std::any_of(pending_.begin(), pending_.end(), [](const auto& entry) {
      return entry.second.request.kind == Kind::Refresh;
    });
    if (!refreshing) {
      Datagram d;
      d.kind = Kind::Refresh;
      d.code = *code_;
      d.token = token_;
      Ask(d, now);
    }
    next_refresh_ = now + refresh_every_;
  }
  // A next_poll_ of 0 means no poll is due. It is set when a Waiting answer arrives or a differing
  // piece is refused.
  if (state_ == State::Waiting && next_poll_ != 0 && now >= next_poll_) {
    const bool polling = std::any_of(pending_.begin(), pending_.end(), [](const auto& entry) {
      return entry.second.request.kind == Kind::Poll;
    });
    if (!polling) PollNext(now);
    next_poll_ = 0;
  }
}

std::vector<std::string> Client::TakeOutgoing() {
  return std::exchange(out_, {});
}

// code is empty when no code is held, which leaves that part of the sentence blank.
std::string Client::FailureText() const {
  const std::string code = code_ ? CodeText(*code_) : "";
  const std::string& service = options_.service_name;
  switch (failure_) {
    case Failure::None:
      return "";
    case Failure::BadCode:
      return "that is not a code: " + bad_code_;
    case Failure::NoSuchCode:
      return "no game has the code " + code;
    case Failure::ServiceSilent:
      return service + " is not answering";
    case Failure::ServiceVersion:
      return service + " speaks version " + std::to_string(failure_detail_) +
             " of the rendezvous protocol, and this game version " +
             std::to_string(kRendezvousVersion);
    case Failure::ServiceBusy:
      return service + " is busy: try again in " + std::to_string(failure_detail_) + " s";
    case Failure::ServiceFull:
      return service + " has no room for another game now";
    case Failure::ServiceRefused:
      return service + " refused what this game asked";
    case Failure::IntroductionLost:
      return service + " let the introduction to " + code + " go before its host answered";
    case Failure::NotDescribed:
      return "this machine's network could not be described in time";
    case Failure::HostUnreached:
      return service + " could not reach the host of " + code;
    case Failure::HostSilent:
      return "the host of " + code + " did not answer";
  }
  return "";
}

}  // namespace veltrach::rendezvous
