/*
 * Runs the rendezvous: it decodes each datagram, charges it against rate limits per source, per
 * network and overall, then hands it to handlers for registering a code, looking one up, offering
 * or polling an introduction, and the host's own requests. A host gets a random code and token. A
 * joiner gets an HMAC ticket bound to the code and time, and that ticket keys its introduction.
 * The offer is pushed to the host piece by piece until the host accepts it, and the joiner polls
 * for the host's answer. Receive first records asker_ and asked_size_, which Answer and Send rely
 * on, so replies go to the sender and never outgrow its datagram. Replies and log lines pile up
 * until TakeOutgoing and TakeLog drain them, while Tick expires entries, repeats pushes and writes
 * each minute's summary.
 */
#include "rendezvous/service.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "rendezvous/credentials.h"

namespace veltrach::rendezvous {

namespace {

// How long a ticket holds, and an introduction waits for its answer.
constexpr uint64_t kIntroLifeMs = 30000;
// How often, and how many times, a piece of an introduction goes to a host that has not said
// it has it.
constexpr uint64_t kPushEveryMs = 500;
// Twenty pushes 500 ms apart cover ten seconds of an introduction's thirty-second life.
constexpr uint32_t kMostPushes = 20;
// A source told to slow down is told at most this often.
constexpr uint64_t kTellEveryMs = 1000;
// Each source gets at most one "slowing down" log line in this period; kSummaryEveryMs spaces
// Tick's summaries of refusals and left-out lines.
constexpr uint64_t kWarnEveryMs = 60000;
constexpr uint64_t kSummaryEveryMs = 60000;
// Lines of events a minute; the rest are counted in the minute's summary, so that a flood of
// requests cannot flood the journal.
constexpr int kMostLinesAMinute = 100;
// The tries at a code no host has before the service says it is full.
constexpr int kCodeTries = 32;

// Each character shifts the earlier ones up a byte, so the code "AB" gives the key 0x4142.
uint64_t CodeKey(const Code& code) {
  uint64_t key = 0;
  for (char c : code) key = key << 8 | static_cast<uint8_t>(c);
  return key;
}

// An address for the rate limits: an IPv4 address, or an IPv6 /64, which one household usually
// has whole.
std::string SourceKey(const Address& a) {
  // The family byte comes first, so an IPv4 key can never equal an IPv6 one. Then come 4 address
  // bytes for IPv4 or the first 8 (the /64) for IPv6, so every address in one /64 shares a bucket.
  return std::string(1, static_cast<char>(a.family)) +
         std::string(reinterpret_cast<const char*>(a.bytes.data()), a.family == 4 ? 4 : 8);
}

// Its network: an IPv4 /24, or an IPv6 /48.
std::string NetworkKey(const Address& a) {
  // Three bytes make an IPv4 /24 and six make an IPv6 /48, with the family byte in front as in
  // SourceKey.
  return std::string(1, static_cast<char>(a.family)) +
         std::string(reinterpret_cast<const char*>(a.bytes.data()), a.family == 4 ? 3 : 6);
}

// Used only in slow-down log lines: keeps AddressText's result up to its last colon.
std::string HostText(const Address& a) {
  const std::string text = AddressText(a);
  return text.substr(0, text.rfind(':'));
}

// Stores a piece; false when it contradicts what the description already holds.
template <typename Description>
bool Store(Description& d, const Piece& p) {
  // A count of 0 means nothing is stored yet. After that, every piece must state the same count.
  if (d.count != 0 && d.count != p.count) return false;
  // `have` is a bitmask of the indexes held, so index 2 sets bit 0x04.
  const auto bit = static_cast<uint8_t>(1U << p.index);
  // A resent piece is accepted only if its text is identical; a different text for a held index is
  // a contradiction.
  if ((d.have & bit) != 0) return d.pieces[p.index] == p.text;
  d.count = p.count;
  d.have |= bit;
  d.pieces[p.index] = p.text;
  return true;
}

}  // namespace

// Joins the pieces in index order, so the result is whole only when every piece up to count is
// held.
std::string Service::Description::Text() const {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += pieces[i];
  return text;
}

// Each table is capped by its limit from the config, and the eviction code below relies on full()
// and Oldest().
Service::Service(Config config, Random random)
    : config_(std::move(config)),
      random_(std::move(random)),
      hosts_(config_.limits.hosts),
      intros_(config_.limits.introductions),
      sources_(config_.limits.addresses),
      networks_(config_.limits.networks) {
  // A fresh 32-byte key for each Service, so a ticket verifies only on the instance that issued
  // it.
  key_.resize(32);
  random_(reinterpret_cast<uint8_t*>(key_.data()), key_.size());
}

void Service::Receive(const Address& from, const std::string& bytes, const Now& now) {
  ++stats_.received;
  // Must be set before anything answers: Answer sends to asker_, and Send drops replies larger
  // than asked_size_.
  asker_ = from;
  asked_size_ = bytes.size();
  Refusal refusal;
  const std::optional<Datagram> d = Decode(bytes, refusal);
  if (!d) {
    Count(refusal.why);
    // Only a client of some version asking something hears why; strangers and answers do not,
    // so that two services can never be set talking to each other.
    if (refusal.ours && refusal.asks) {
      Datagram request;
      request.request = refusal.request;
      // A version mismatch is refused as Version with the service's own version as the detail; any
      // other fault is Malformed with detail 0.
      Refuse(request,
             refusal.version != kRendezvousVersion ? ErrorKind::Version : ErrorKind::Malformed,
             refusal.version != kRendezvousVersion ? kRendezvousVersion : 0);
    }
    return;
  }
  // Answers sent to the service are counted and dropped without reply.
  if (!IsRequest(d->kind)) {
    Count("an answer, sent to the service");
    return;
  }
  Handle(from, *d, now);
}

void Service::Handle(const Address& from, const Datagram& d, const Now& now) {
  Source& source = SourceOf(from);
  // Every request first spends one token from the source's general bucket, before any limit for
  // its kind.
  if (!Take(source.requests, config_.limits.requests, now)) {
    SlowDown(d, source, SecondsUntil(source.requests, config_.limits.requests), "requests", now);
    return;
  }
  switch (d.kind) {
    case Kind::Register:
      OnRegister(from, source, d, now);
      break;
    case Kind::Lookup:
      OnLookup(from, source, d, now);
      break;
    case Kind::Offer:
      OnOffer(from, d, now);
      break;
    case Kind::Poll:
      OnPoll(d, now);
      break;
    default:
      OnHostRequest(from, d, now);
      break;
  }
}

void Service::OnRegister(const Address& from, Source& source, const Datagram& d, const Now& now) {
  // The key is the nonce's bytes plus the sender's address text, so the same nonce from another
  // address counts as a new registration.
  std::string nonce_key(reinterpret_cast<const char*>(&d.nonce), sizeof(d.nonce));
  nonce_key += AddressText(from);
  // The same request resent (its answer lost) gets the same code.
  if (auto it = by_nonce_.find(nonce_key); it != by_nonce_.end()) {
    // A resend refreshes and touches the host as a Refresh would. If the host is already gone,
    // this falls through to a new registration.
    if (Host* h = hosts_.Find(it->second)) {
      h->refreshed_ms = now.ms;
      hosts_.Touch(it->second);
      Answer(d, HostingFor(*h, from, now));
      return;
    }
  }
  // The registration limit is charged only for new registrations, not for resends.
  if (!Take(source.registrations, config_.limits.registrations, now)) {
    SlowDown(d, source, SecondsUntil(source.registrations, config_.limits.registrations),
             "registrations", now);
    return;
  }
  const std::string source_key = SourceKey(from);
  if (auto it = hosts_per_source_.find(source_key);
      it != hosts_per_source_.end() && it->second >= config_.limits.hosts_per_address) {
    Count("too many codes for one address");
    Refuse(d, ErrorKind::Full);
    return;
  }
  // When the table is full, the entry hosts_.Oldest() names is evicted, together with its
  // introductions, to make room.
  if (hosts_.full()) {
    if (auto* oldest = hosts_.Oldest()) {
      ++stats_.hosts_let_go;
      RemoveHost(oldest->first, "let go: the table of hosts is full");
    }
  }
  Code code{};
  bool drawn = false;
  // Up to kCodeTries draws, stopping at the first code no host holds.
  for (int i = 0; i < kCodeTries && !drawn; ++i) {
    code = DrawCode();
    drawn = hosts_.Find(CodeKey(code)) == nullptr;
  }
  // The service is refused as Full when every draw collided.
  if (!drawn || hosts_.full()) {
    Count("no code left to give");
    Refuse(d, ErrorKind::Full);
    return;
  }
  Host host;
  host.code = code;
  do {
    host.token = Draw64();
  } while (host.token == 0);
  host.nonce_key = nonce_key;
  host.source_key = source_key;
  host.address = from;
  host.refreshed_ms = now.ms;
  const uint64_t key = CodeKey(code);
  Host& h = hosts_.Add(key, std::move(host));
  by_nonce_[nonce_key] = key;
  ++hosts_per_source_[source_key];
  ++stats_.registered;
  Log("codes registered", "code " + CodeText(code) + " registered by " + AddressText(from));
  Answer(d, HostingFor(h, from, now));
}

void Service::OnLookup(const Address& from, Source& source, const Datagram& d, const Now& now) {
  // Every limit is passed before the code is looked at: a refused look-up learns nothing.
  Bucket* network = networks_.Find(NetworkKey(from));
  if (network == nullptr) {
    if (networks_.full()) networks_.Remove(networks_.Oldest()->first);
    network = &networks_.Add(NetworkKey(from), Bucket{});
  } else {
    networks_.Touch(NetworkKey(from));
  }
  const Limits& l = config_.limits;
  // Buckets are charged in this order: source, network, everywhere. A token already taken from an
  // earlier bucket stays spent when a later bucket refuses.
  if (!Take(source.lookups, l.lookups, now)) {
    SlowDown(d, source, SecondsUntil(source.lookups, l.lookups), "look-ups", now);
    return;
  }
  if (!Take(*network, l.network_lookups, now)) {
    SlowDown(d, source, SecondsUntil(*network, l.network_lookups), "look-ups from its network",
             now);
    return;
  }
  if (!Take(all_lookups_, l.all_lookups, now)) {
    SlowDown(d, source, SecondsUntil(all_lookups_, l.all_lookups), "look-ups from everywhere", now);
    return;
  }
  // The code is examined only after all three limits have passed.
  if (hosts_.Find(CodeKey(d.code)) == nullptr) {
    ++stats_.not_found;
    Refuse(d, ErrorKind::NoSuchCode);
    return;
  }
  ++stats_.found;
  Datagram found;
  found.kind = Kind::Found;
  found.code = d.code;
  // A random salt means two look-ups in the same second get different tickets, and so different
  // MACs and different introductions.
  uint32_t salt = 0;
  random_(reinterpret_cast<uint8_t*>(&salt), sizeof(salt));
  // `issued` is whole seconds, the unit TicketGood checks against.
  found.ticket = TicketFor(CodeKey(d.code), static_cast<uint32_t>(now.ms / 1000), salt);
  found.seen = from;
  found.ice = IceFor(now);
  Answer(d, found);
}

void Service::OnOffer(const Address& from, const Datagram& d, const Now& now) {
  // An offer needs a valid, unexpired ticket for this exact code before anything is stored.
  if (!TicketGood(d.code, d.ticket, now)) {
    Refuse(d, ErrorKind::Expired);
    return;
  }
  const uint64_t code = CodeKey(d.code);
  Host* host = hosts_.Find(code);
  if (host == nullptr) {
    Refuse(d, ErrorKind::NoSuchCode);
    return;
  }
  // The code's key plus the ticket's MAC names the introduction, so all offer pieces sent with one
  // ticket join the same introduction.
  std::string ticket_key(reinterpret_cast<const char*>(&code), sizeof(code));
  ticket_key.append(reinterpret_cast<const char*>(&d.ticket.mac), sizeof(d.ticket.mac));
  Intro* intro = nullptr;
  if (auto it = intro_by_ticket_.find(ticket_key); it != intro_by_ticket_.end()) {
    intro = intros_.Find(it->second);
  }
  if (intro == nullptr) {
    // With the per-code cap reached, the code's earliest introduction, at the front of
    // host->intros, is let go.
    if (host->intros.size() >= config_.limits.introductions_per_code) {
      ++stats_.introductions_let_go;
      Log("introductions let go", "introduction " + std::to_string(host->intros.front()) + " to " +
                                      CodeText(host->code) + " let go: that code has too many");
      RemoveIntro(host->intros.front());
    }
    if (intros_.full()) {
      ++stats_.introductions_let_go;
      Log("introductions let go", "introduction " + std::to_string(intros_.Oldest()->first) +
                                      " let go: the table of introductions is full");
      RemoveIntro(intros_.Oldest()->first);
    }
    Intro fresh;
    fresh.id = next_intro_++;
    // When the counter wraps past its largest value, the next id handed out is 1, not 0.
    if (next_intro_ == 0) next_intro_ = 1;
    fresh.code = code;
    fresh.mac = d.ticket.mac;
    fresh.created_ms = now.ms;
    intro = &intros_.Add(fresh.id, std::move(fresh));
    intro_by_ticket_[ticket_key] = intro->id;
    host->intros.push_back(intro->id);
  }
  // The joiner's address is updated on each offer, so pushes carry its latest address.
  intro->joiner = from;
  // Remembering completeness beforehand makes the introduction get counted, logged and pushed
  // once, on the piece that completes it.
  const bool was_complete = intro->offer.Complete();
  if (!Store(intro->offer, d.piece)) {
    Refuse(d, ErrorKind::Differs);
    return;
  }
  Datagram taken;
  taken.kind = Kind::Taken;
  taken.piece.index = d.piece.index;
  Answer(d, taken);
  if (!was_complete && intro->offer.Complete()) {
    ++stats_.introductions;
    Log("introductions", "introduction " + std::to_string(intro->id) + " to " +
                             CodeText(host->code) + " from " + AddressText(from));
    Push(*intro, *host, now);
  }
}

void Service::OnPoll(const Datagram& d, const Now& now) {
  if (!TicketGood(d.code, d.ticket, now)) {
    Refuse(d, ErrorKind::Expired);
    return;
  }
  const uint64_t code = CodeKey(d.code);
  Host* host = hosts_.Find(code);
  if (host == nullptr) {
    Refuse(d, ErrorKind::NoSuchCode);
    return;
  }
  std::string ticket_key(reinterpret_cast<const char*>(&code), sizeof(code));
  ticket_key.append(reinterpret_cast<const char*>(&d.ticket.mac), sizeof(d.ticket.mac));
  auto it = intro_by_ticket_.find(ticket_key);
  Intro* intro = it == intro_by_ticket_.end() ? nullptr : intros_.Find(it->second);
  // Polling before the offer is complete is answered as Expired, the same as an unknown ticket.
  if (intro == nullptr || !intro->offer.Complete()) {
    Refuse(d, ErrorKind::Expired);
    return;
  }
  if (!intro->answer.Complete()) {
    Datagram waiting;
    waiting.kind = Kind::Waiting;
    // The answer is Delivered once the host has accepted every offer piece (its delivered bits
    // equal the offer's `have`).
    waiting.stage = intro->delivered == intro->offer.have ? Stage::Delivered : Stage::NotDelivered;
    Answer(d, waiting);
    return;
  }
  // The poll's piece index picks which answer piece to return, so a joiner fetches the answer one
  // index at a time.
  if (d.piece.index >= intro->answer.count) {
    Refuse(d, ErrorKind::Malformed);
    return;
  }
  Datagram answered;
  answered.kind = Kind::Answered;
  // Carries the host's latest address, which Refresh and other host requests keep current.
  answered.seen = host->address;
  answered.piece = {d.piece.index, intro->answer.count, intro->answer.pieces[d.piece.index]};
  Answer(d, answered);
}

// Refresh, Accept, Answer and Leave: only the code's host, who holds its token, may say them.
void Service::OnHostRequest(const Address& from, const Datagram& d, const Now& now) {
  const uint64_t code = CodeKey(d.code);
  Host* host = hosts_.Find(code);
  if (host == nullptr) {
    // Accept and Leave get no reply when the code is unknown or the token is wrong; the other
    // kinds are refused.
    if (d.kind != Kind::Accept && d.kind != Kind::Leave) Refuse(d, ErrorKind::NoSuchCode);
    return;
  }
  if (host->token != d.token) {
    Count("a code's token that is not its own");
    if (d.kind != Kind::Accept && d.kind != Kind::Leave) Refuse(d, ErrorKind::NotYours);
    return;
  }
  if (d.kind == Kind::Leave) {
    RemoveHost(code, "left by its host");
    return;
  }
  // The host may have moved (its router gave it another port): introductions follow it.
  host->address = from;
  if (d.kind == Kind::Refresh) {
    host->refreshed_ms = now.ms;
    hosts_.Touch(code);
    Answer(d, HostingFor(*host, from, now));
    return;
  }
  Intro* intro = intros_.Find(d.intro);
  // The introduction must belong to this code, so one host cannot touch another code's
  // introductions.
  if (intro == nullptr || intro->code != code) {
    if (d.kind == Kind::Answer) Refuse(d, ErrorKind::Expired);
    return;
  }
  if (d.kind == Kind::Accept) {
    // Each accepted index sets its bit in `delivered`, which Push and Tick use to stop resending
    // that piece. Indexes beyond the offer are ignored.
    if (d.piece.index < intro->offer.count) {
      intro->delivered |= static_cast<uint8_t>(1U << d.piece.index);
    }
    return;
  }
  const bool was_complete = intro->answer.Complete();
  if (!Store(intro->answer, d.piece)) {
    Refuse(d, ErrorKind::Differs);
    return;
  }
  // Setting every offered bit stops Tick from pushing again.
  intro->delivered = intro->offer.have;  // an answer says the offer arrived
  Datagram taken;
  taken.kind = Kind::Taken;
  taken.piece.index = d.piece.index;
  Answer(d, taken);
  if (!was_complete && intro->answer.Complete()) {
    ++stats_.answers;
    Log("answers", "introduction " + std::to_string(intro->id) + " answered by the host of " +
                       CodeText(host->code));
  }
}

void Service::Tick(const Now& now) {
  // Stops at the first host still within expires_ms. This relies on Oldest following refreshed_ms,
  // which is set wherever a host is touched. For example, with expires_ms 60000, a host refreshed
  // at 1000 ms goes at the first Tick at or after 61000 ms.
  while (auto* oldest = hosts_.Oldest()) {
    if (oldest->second.refreshed_ms + config_.expires_ms > now.ms) break;
    ++stats_.expired;
    RemoveHost(oldest->first, "expired");
  }
  while (auto* oldest = intros_.Oldest()) {
    // Introductions are added in creation order, so the first one still under 30 s old ends the
    // sweep.
    if (oldest->second.created_ms + kIntroLifeMs > now.ms) break;
    RemoveIntro(oldest->first);
  }
  intros_.ForEach([&](uint32_t, Intro& intro) {
    // A push is repeated only for a complete offer that is not fully delivered, at most
    // kMostPushes times, kPushEveryMs apart, and only while its host exists.
    if (!intro.offer.Complete() || intro.delivered == intro.offer.have) return;
    if (intro.pushes >= kMostPushes || now.ms < intro.pushed_ms + kPushEveryMs) return;
    if (const Host* host = hosts_.Find(intro.code)) Push(intro, *host, now);
  });
  // The line count resets here, so the journal takes another kMostLinesAMinute lines in the next
  // minute.
  if (now.ms >= summary_ms_ + kSummaryEveryMs) {
    summary_ms_ = now.ms;
    lines_lately_ = 0;
    const auto sum_up = [&](const std::string& what, std::map<std::string, uint64_t>& counts) {
      if (counts.empty()) return;
      uint64_t total = 0;
      std::string reasons;
      for (const auto& [why, n] : counts) {
        total += n;
        reasons += (reasons.empty() ? "" : "; ") + why + ": " + std::to_string(n);
      }
      // For example: "refused in the last minute: 7 (too many requests: 5; too many look-ups: 2)".
      log_.push_back(what + std::to_string(total) + " (" + reasons + ")");
      counts.clear();
    };
    sum_up("refused in the last minute: ", refused_lately_);
    sum_up("events left out of the log in the last minute: ", left_out_);
  }
}

// Sends one Introduce for each offer piece whose delivered bit is clear, carrying the joiner's
// address so the host can reach it.
void Service::Push(Intro& intro, const Host& host, const Now& now) {
  intro.pushed_ms = now.ms;
  ++intro.pushes;
  for (uint8_t i = 0; i < intro.offer.count; ++i) {
    if ((intro.delivered >> i & 1) != 0) continue;
    Datagram d;
    d.kind = Kind::Introduce;
    d.request = intro.id;
    d.code = host.code;
    d.intro = intro.id;
    d.seen = intro.joiner;
    d.piece = {i, intro.offer.count, intro.offer.pieces[i]};
    // Introduce goes to the host, not to the asker, which is why Send exempts it from the size
    // cap.
    Send(host.address, d);
  }
}

void Service::RemoveHost(uint64_t key, const char* why) {
  Host* h = hosts_.Find(key);
  if (h == nullptr) return;
  Log("codes gone", "code " + CodeText(h->code) + " " + why);
  // Iterates over a copy, because RemoveIntro erases each id from h->intros.
  for (uint32_t id : std::vector<uint32_t>(h->intros)) RemoveIntro(id);
  by_nonce_.erase(h->nonce_key);
  // The per-address count drops by one, and the entry is erased at zero, so hosts_per_source_
  // holds only addresses with hosts.
  if (auto it = hosts_per_source_.find(h->source_key); it != hosts_per_source_.end()) {
    if (--it->second == 0) hosts_per_source_.erase(it);
  }
  hosts_.Remove(key);
}

void Service::RemoveIntro(uint32_t id) {
  Intro* intro = intros_.Find(id);
  if (intro == nullptr) return;
  // The same code-plus-MAC key that OnOffer built, rebuilt from the fields the introduction
  // stores.
  std::string ticket_key(reinterpret_cast<const char*>(&intro->code), sizeof(intro->code));
  ticket_key.append(reinterpret_cast<const char*>(&intro->mac), sizeof(intro->mac));
  intro_by_ticket_.erase(ticket_key);
  if (Host* h = hosts_.Find(intro->code)) std::erase(h->intros, id);
  intros_.Remove(id);
}

Service::Source& Service::SourceOf(const Address& from) {
  const std::string key = SourceKey(from);
  if (Source* s = sources_.Find(key)) {
    sources_.Touch(key);
    return *s;
  }
  // An evicted source loses its buckets, so when it returns it starts over as new.
  if (sources_.full()) sources_.Remove(sources_.Oldest()->first);
  return sources_.Add(key, Source{});
}

// A bucket with negative tokens counts as new and starts full. Otherwise it refills by elapsed
// time, capped at the burst: with burst 10 and 2 per second, 1500 ms adds 3 tokens.
bool Service::Take(Bucket& b, const Rate& rate, const Now& now) const {
  if (b.tokens < 0) {
    b.tokens = rate.burst;
  } else if (now.ms > b.at_ms) {
    b.tokens = std::min(rate.burst,
                        b.tokens + static_cast<double>(now.ms - b.at_ms) * rate.per_second / 1000);
  }
  // at_ms never moves backwards, so a clock stepping back neither refills a bucket nor makes a
  // later refill count twice.
  b.at_ms = std::max(b.at_ms, now.ms);
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

uint16_t Service::SecondsUntil(const Bucket& b, const Rate& rate) const {
  // Seconds until one whole token is back: with 0.4 tokens at 0.5 per second, ceil(0.6 / 0.5) = 2.
  // The result is clamped to 1 to 3600 so it fits the reply's field.
  const double seconds = std::ceil((1 - std::max(0.0, b.tokens)) / rate.per_second);
  return static_cast<uint16_t>(std::clamp(seconds, 1.0, 3600.0));
}

void Service::SlowDown(const Datagram& request, Source& s, uint16_t seconds, const char* what,
                       const Now& now) {
  ++stats_.slowed;
  Count(std::string("too many ") + what);
  // Logging is limited to once a minute per source, and telling to once a second. Other refusals
  // in between are counted but get no reply.
  if (!s.warned || now.ms >= s.warned_ms + kWarnEveryMs) {
    s.warned = true;
    s.warned_ms = now.ms;
    Log("sources slowed", "slowing " + HostText(asker_) + " down: too many " + what);
  }
  if (s.told && now.ms < s.told_ms + kTellEveryMs) return;
  s.told = true;
  s.told_ms = now.ms;
  Refuse(request, ErrorKind::SlowDown, seconds);
}

Datagram Service::HostingFor(const Host& h, const Address& seen, const Now& now) {
  Datagram d;
  d.kind = Kind::Hosting;
  d.code = h.code;
  d.token = h.token;
  d.refresh_ms = config_.refresh_ms;
  d.expires_ms = config_.expires_ms;
  d.seen = seen;
  d.ice = IceFor(now);
  return d;
}

IceServers Service::IceFor(const Now& now) {
  IceServers ice;
  // TURN credentials are made only when some server is not STUN; a STUN-only list goes out with an
  // empty username and password.
  ice.servers = config_.servers;
  const bool turn = std::any_of(ice.servers.begin(), ice.servers.end(),
                                [](const Server& s) { return s.kind != ServerKind::Stun; });
  if (turn) {
    uint8_t label[4];
    random_(label, sizeof(label));
    char hex[16];
    // "vt" plus eight hex digits is ten characters, which fits in 16 with its terminator.
    std::snprintf(hex, sizeof(hex), "vt%02x%02x%02x%02x", label[0], label[1], label[2], label[3]);
    // The credentials expire turn_lifetime_s seconds after now in Unix time.
    const TurnCredentials c =
        MakeTurnCredentials(config_.turn_secret, now.unix_seconds + config_.turn_lifetime_s, hex);
    ice.username = c.username;
    ice.password = c.password;
  }
  return ice;
}

Ticket Service::TicketFor(uint64_t code, uint32_t issued, uint32_t salt) const {
  // HMAC-SHA1 under key_ over "ticket", the code key, the issue time and the salt, in the
  // machine's byte order. The ticket keeps the digest's leading sizeof(mac) bytes.
  std::string data = "ticket";
  data.append(reinterpret_cast<const char*>(&code), sizeof(code));
  data.append(reinterpret_cast<const char*>(&issued), sizeof(issued));
  data.append(reinterpret_cast<const char*>(&salt), sizeof(salt));
  const Sha1Digest mac = HmacSha1(key_, data);
  Ticket t;
  t.issued = issued;
  t.salt = salt;
  std::memcpy(&t.mac, mac.data(), sizeof(t.mac));
  return t;
}

bool Service::TicketGood(const Code& code, const Ticket& t, const Now& now) const {
  const uint64_t seconds = now.ms / 1000;
  // Rejects tickets issued in the future or more than 30 s ago. Issued at 100 s, a ticket still
  // passes at 130.9 s (30 s) and fails at 131 s.
  if (t.issued > seconds || seconds - t.issued > kIntroLifeMs / 1000) return false;
  return TicketFor(CodeKey(code), t.issued, t.salt).mac == t.mac;
}

Code Service::DrawCode() {
  // Bytes below the largest multiple of the alphabet's size, so that every letter is as likely.
  constexpr unsigned kBelow = 256 / kCodeLetters * kCodeLetters;
  Code code{};
  size_t filled = 0;
  while (filled < kCodeLength) {
    uint8_t bytes[16];
    random_(bytes, sizeof(bytes));
    for (uint8_t b : bytes) {
      // Once the code is full, the remaining bytes of the batch are skipped.
      if (b >= kBelow || filled == kCodeLength) continue;
      code[filled++] = kCodeAlphabet[b % kCodeLetters];
    }
  }
  return code;
}

uint64_t Service::Draw64() {
  uint64_t v = 0;
  random_(reinterpret_cast<uint8_t*>(&v), sizeof(v));
  return v;
}

void Service::Answer(const Datagram& request, Datagram answer) {
  // Echoing the request id lets the client match the reply to its request.
  answer.request = request.request;
  Send(asker_, answer);
}

void Service::Refuse(const Datagram& request, ErrorKind error, uint16_t detail) {
  Datagram d;
  d.kind = Kind::Error;
  d.error = error;
  d.detail = detail;
  Answer(request, d);
}

void Service::Send(const Address& to, const Datagram& d) {
  std::string bytes = Encode(d);
  // Nothing answers a datagram with more than it had: a forged sender gains nothing by it.
  if (d.kind != Kind::Introduce && bytes.size() > asked_size_) {
    Count("too short to be answered");
    return;
  }
  ++stats_.sent;
  out_.push_back({to, std::move(bytes)});
}

std::vector<Service::Outgoing> Service::TakeOutgoing() {
  // Hands back everything queued and leaves the queue empty.
  return std::exchange(out_, {});
}

std::vector<std::string> Service::TakeLog() {
  return std::exchange(log_, {});
}

void Service::Log(const char* kind, std::string line) {
  // Past kMostLinesAMinute, lines are only counted by kind, and Tick reports those counts in its
  // summary.
  if (lines_lately_ >= kMostLinesAMinute) {
    ++left_out_[kind];
    return;
  }
  ++lines_lately_;
  log_.push_back(std::move(line));
}

// What the tables cost beyond their entries' own members: a list node, a hash node and its
// bucket, about; and the most a short text of theirs (a key, an address) takes.
constexpr size_t kNodeBytes = 64;
constexpr size_t kMostTextBytes = 64;

// An estimate of memory held, built from sizes, capacities and kNodeBytes per table node.
size_t Service::BytesHeld() const {
  size_t bytes = sizeof(*this);
  hosts_.ForEach([&](uint64_t, const Host& h) {
    // The host, its entry by nonce and its share of the count per address.
    bytes += sizeof(Host) + 3 * kNodeBytes +
             2 * (h.nonce_key.capacity() + h.source_key.capacity()) +
             h.intros.capacity() * sizeof(uint32_t) + 2 * sizeof(std::string) + sizeof(size_t);
  });
  intros_.ForEach([&](uint32_t, const Intro& intro) {
    // Two nodes, for intros_ and intro_by_ticket_, whose key is counted as at most kMostTextBytes.
    bytes += sizeof(Intro) + 2 * kNodeBytes + sizeof(std::string) + kMostTextBytes;
    for (const Description* d : {&intro.offer, &intro.answer}) {
      for (const std::string& piece : d->pieces) bytes += piece.capacity();
    }
  });
  sources_.ForEach([&](const std::string& key, const Source&) {
    bytes += sizeof(Source) + sizeof(std::string) + key.capacity() + kNodeBytes;
  });
  networks_.ForEach([&](const std::string& key, const Bucket&) {
    bytes += sizeof(Bucket) + sizeof(std::string) + key.capacity() + kNodeBytes;
  });
  return bytes;
}

// An upper bound computed from the limits alone, counting each of the host's two keys twice at
// kMostTextBytes and its intros vector at double its cap.
size_t Service::MostBytes(const Limits& l) {
  const size_t host = sizeof(Host) + 3 * kNodeBytes + 4 * kMostTextBytes +
                      l.introductions_per_code * 2 * sizeof(uint32_t) + 2 * sizeof(std::string) +
                      sizeof(size_t);
  // A piece's text may hold up to twice its length, as strings grow.
  const size_t intro = sizeof(Intro) + 2 * kNodeBytes + sizeof(std::string) + kMostTextBytes +
                       2 * kMaxPieces * 2 * kPieceBytes;
  const size_t source = sizeof(Source) + sizeof(std::string) + kMostTextBytes + kNodeBytes;
  const size_t network = sizeof(Bucket) + sizeof(std::string) + kMostTextBytes + kNodeBytes;
  return sizeof(Service) + l.hosts * host + l.introductions * intro + l.addresses * source +
         l.networks * network;
}

}  // namespace veltrach::rendezvous
