/*
 * Checks that fuzz drivers run on arbitrary bytes: settings text, bitmaps, replays, net messages
 * and rendezvous datagrams. Each check returns an empty string when the input is handled
 * acceptably and otherwise a sentence naming what went wrong. Acceptable means either a refusal
 * that carries a reason, or acceptance whose re-encoding reads back the same. The replay and
 * rendezvous checks go further: they play the input through a battle, or feed it to a small
 * service and to two clients set up beforehand. The bitmap check keeps its screen surfaces in
 * statics, so concurrent calls would share them.
 */
#include "support/fuzz_checks.h"

#include <algorithm>
#include <stdexcept>

#include <zlib.h>

#include <cstring>

#include "battle/replay.h"
#include "frontend/settings.h"
#include "net/protocol.h"
#include "net/rendezvous_client.h"
#include "sim/digest.h"
#include "sim/step.h"
#include "support/rendezvous_lab.h"
#include "toolkit/surface.h"

namespace testing_support {

std::string CheckSettingsParse(const std::string& text) {
  const veltrach::ParsedSettings parsed = veltrach::ParseSettings(text);
  if (!parsed.ok) {
    // A line ends at LF, at CR LF, or at CR alone.
    int lines = 1;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
        ++lines;
      }
    }
    if (parsed.line < 1 || parsed.line > lines) {
      return "refusal names line " + std::to_string(parsed.line) + " of " + std::to_string(lines);
    }
    if (parsed.problem.empty()) return "refusal without a problem";
    return "";
  }
  // An accepted text must yield values in these ranges, and those values must survive being
  // formatted and parsed again.
  if (parsed.moderatespeed < 0 || parsed.moderatespeed > 255) return "moderatespeed out of range";
  if (parsed.reloadtime < 1 || parsed.reloadtime > 32767) return "reload time out of range";
  if (parsed.armoursetting < 1 || parsed.armoursetting > 32767) return "armour out of range";
  const veltrach::ParsedSettings again = veltrach::ParseSettings(
      veltrach::FormatSettings(parsed.moderatespeed, parsed.reloadtime, parsed.armoursetting));
  if (!again.ok || again.moderatespeed != parsed.moderatespeed ||
      again.reloadtime != parsed.reloadtime || again.armoursetting != parsed.armoursetting) {
    return "values do not read back after formatting";
  }
  return "";
}

std::string CheckBitmapLoad(const uint8_t* data, size_t size, bool* was_loaded) {
  // Cleared first, so a refused input reports false.
  if (was_loaded != nullptr) *was_loaded = false;
  tk::Surface loaded;
  try {
    loaded = tk::LoadBitmapMemory(data, size, "fuzz input");
    if (was_loaded != nullptr) *was_loaded = true;
  } catch (const std::runtime_error& refused) {
    // Only runtime_error counts as a refusal; any other exception leaves this function.
    return std::string(refused.what()).empty() ? "refusal without a message" : "";
  }
  const int w = loaded.width();
  const int h = loaded.height();
  if (w < 0 || h < 0) return "negative size";

  // A fill value for both surfaces, so a pixel written where it should not be shows up as a
  // difference.
  constexpr uint16_t kUnder = 0x1234;  // what the destination held before the copy
  constexpr size_t kScreenPixels = 800 * 600;
  // Kept from call to call: the fuzzers run this thousands of times a second.
  static tk::Surface screen(800, 600);
  static tk::Surface expected(800, 600);
  const tk::Rect whole{0, 0, w, h};
  // For example, a 10 x 5 bitmap is copied to (790, 595). An empty or oversized bitmap goes to (0,
  // 0), and BltFast must then return false and leave the screen as filled.
  const bool fits = w > 0 && h > 0 && w <= 800 && h <= 600;
  // Placed against the far corner, so that a copy one pixel too long runs off the surface.
  const int x = fits ? 800 - w : 0;
  const int y = fits ? 600 - h : 0;
  // The second pass sets a colour key of 0, so in the expected picture source pixels equal to 0
  // are skipped and the fill beneath them shows.
  for (const uint32_t flags : {uint32_t{0}, tk::DDBLTFAST_SRCCOLORKEY}) {
    if (flags != 0) loaded.SetColourKey(0, 0);
    std::fill_n(screen.pixels(), kScreenPixels, kUnder);
    std::fill_n(expected.pixels(), kScreenPixels, kUnder);
    if (screen.BltFast(x, y, loaded, whole, flags) != fits)
      return "copy result does not match size";
    for (int row = 0; fits && row < h; ++row) {
      for (int col = 0; col < w; ++col) {
        const uint16_t source = loaded.At(col, row);
        if (flags == 0 || source != 0) expected.Set(x + col, y + row, source);
      }
    }
    // The whole screen is compared, so writes outside the target rectangle are caught too.
    if (!std::equal(screen.pixels(), screen.pixels() + kScreenPixels, expected.pixels())) {
      return flags == 0 ? "plain copy drew the wrong pixels" : "keyed copy drew the wrong pixels";
    }
  }
  return "";
}

namespace {

// Replays longer than this are read, not played: a fuzzer's input should stay quick.
constexpr uint32_t kMostFramesPlayed = 20000;

std::string CheckDecoded(const std::string& bytes) {
  veltrach::Replay replay;
  std::string why;
  // A refused replay passes as long as it gives a reason.
  if (!veltrach::DecodeReplay(bytes, replay, why)) {
    return why.empty() ? "a refusal without a reason" : "";
  }
  veltrach::Replay again;
  if (!veltrach::DecodeReplay(veltrach::EncodeReplay(replay), again, why)) {
    return "its own encoding is refused: " + why;
  }
  // The decoded fields, not the bytes, are compared, so differently written inputs that mean the
  // same thing pass.
  if (again.inputs != replay.inputs || again.frames != replay.frames ||
      again.digest != replay.digest || again.start_digest != replay.start_digest) {
    return "its own encoding reads back otherwise";
  }
  if (replay.frames > kMostFramesPlayed) return "";
  veltrach::BattleState first, second;
  // Both readings are played. Whether they pass and the digests of their end states must agree, so
  // a decoded replay plays the same as its re-encoding.
  const bool same = veltrach::CheckReplay(replay, first, why);
  if (veltrach::CheckReplay(again, second, why) != same ||
      veltrach::Digest(first) != veltrach::Digest(second)) {
    return "two plays of one replay differ";
  }
  // A decided battle must name a survivor no greater than kSlots.
  if (first.outcome == veltrach::Outcome::Decided && first.survivor > veltrach::kSlots) {
    return "a survivor beyond the slots";
  }
  return "";
}

// A small battle of the game's own making, to put a fuzzer's inputs behind.
veltrach::Replay Template() {
  veltrach::BattleState b;
  b.playertype = {0, 2, 2, 1, 0, 0, 0, 0, 2};
  b.padnumber[8] = 1;
  b.armoursetting = 2;
  b.reloadtime = 50;
  b.maxshells = veltrach::kMaxShells;
  veltrach::Recorder recorder;
  // Nothing is stepped between Begin and Finish, so the template records only the starting battle
  // that the fuzzer's inputs are placed behind.
  recorder.Begin(b, 4321.0F);
  return recorder.Finish(b);
}

}  // namespace

std::string CheckReplayRead(const std::string& bytes) {
  std::string problem = CheckDecoded(bytes);
  if (!problem.empty()) return problem;
  // Overwrites the last four bytes with the CRC-32 of the rest, so a wrong check no longer stops
  // decoding before the rest of the input is read.
  if (bytes.size() >= 4) {
    std::string fixed = bytes;
    const auto crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(fixed.data()),
                                                 static_cast<uInt>(fixed.size() - 4)));
    std::memcpy(fixed.data() + fixed.size() - 4, &crc, 4);
    problem = CheckDecoded(fixed);
    if (!problem.empty()) return "with its check made to agree, " + problem;
  }
  // The bytes as inputs: as many whole frames as they hold.
  veltrach::Replay replay = Template();
  // Reads the bytes as a frame-input stream. whole stops at the end of the last complete frame, so
  // a trailing partial frame and anything past kMostFramesPlayed frames are cut.
  veltrach::ReplayInputs frames(bytes);
  std::vector<veltrach::InputItem> items;
  size_t whole = 0;
  uint32_t count = 0;
  while (count < kMostFramesPlayed && frames.Next(items)) {
    ++count;
    whole = frames.Position();
  }
  replay.inputs = bytes.substr(0, whole);
  replay.frames = count;
  veltrach::BattleState played;
  std::string why;
  // The inputs are played once to learn the ending. The ending, survivor and digest are then
  // written from that play, so the replay agrees with itself.
  veltrach::CheckReplay(replay, played, why);
  // Decided and Fault map across directly; every other outcome is recorded as Left.
  replay.end = played.outcome == veltrach::Outcome::Decided ? veltrach::ReplayEnd::Decided
               : played.outcome == veltrach::Outcome::Fault ? veltrach::ReplayEnd::Fault
                                                            : veltrach::ReplayEnd::Left;
  replay.survivor = played.survivor;
  replay.digest = veltrach::Digest(played);
  veltrach::Replay read;
  if (!veltrach::DecodeReplay(veltrach::EncodeReplay(replay), read, why)) {
    return "a replay of well-formed inputs is refused: " + why;
  }
  veltrach::BattleState again;
  if (!veltrach::CheckReplay(read, again, why)) return "it does not play as it played: " + why;
  // The inputs were cut at whole frames, so a fault here counts as a failure, not as a refusal.
  if (played.outcome == veltrach::Outcome::Fault) return "well-formed inputs fault the battle";
  return "";
}

std::string CheckNetMessage(const std::string& bytes) {
  std::string why;
  const std::optional<veltrach::net::Message> m = veltrach::net::Decode(bytes, why);
  if (!m) return why.empty() ? "a refusal without a reason" : "";
  const std::string again = veltrach::net::Encode(*m);
  std::string why_again;
  const std::optional<veltrach::net::Message> read = veltrach::net::Decode(again, why_again);
  if (!read) return "its own writing is refused: " + why_again;
  // Two encodings are compared, not the input, so a message written in another accepted form still
  // passes if the program writes it the same way each time.
  if (veltrach::net::Encode(*read) != again) return "it does not write back the same";
  return "";
}

namespace {

namespace rv = veltrach::rendezvous;

// What a service sent after it was handed `asked` bytes: each datagram well formed, and an answer
// no longer than what it answers.
std::string CheckSent(rv::Service& service, size_t asked) {
  for (const rv::Service::Outgoing& out : service.TakeOutgoing()) {
    rv::Refusal refusal;
    const auto d = rv::Decode(out.bytes, refusal);
    if (!d) return "the service sent what it cannot read: " + refusal.why;
    // Introduce datagrams are exempt. Every other reply must be no longer than the datagram that
    // prompted it.
    if (d->kind != rv::Kind::Introduce && out.bytes.size() > asked) {
      return "the service answered " + std::to_string(asked) + " bytes with " +
             std::to_string(out.bytes.size());
    }
  }
  return "";
}

}  // namespace

std::string CheckRendezvousDatagram(const std::string& bytes) {
  rv::Refusal refusal;
  const std::optional<rv::Datagram> d = rv::Decode(bytes, refusal);
  if (!d && refusal.why.empty()) return "a refusal without a reason";
  // Unlike the net check, an accepted datagram must encode back to exactly the input bytes.
  if (d && rv::Encode(*d) != bytes) return "it does not write back as itself";

  // A service with small caps, holding a host's code and a joiner's introduction.
  rv::Config config = LabConfig();
  // The caps are small, so a few fuzz inputs can reach them and the cap check below has something
  // to test.
  config.limits.hosts = 4;
  config.limits.introductions = 4;
  config.limits.addresses = 8;
  config.limits.networks = 4;
  RendezvousLab lab(config, 3);
  const rv::Address host = V4(198, 51, 100, 1, 1000), joiner = V4(198, 51, 100, 2, 2000);
  rv::Datagram ask;
  ask.kind = rv::Kind::Register;
  ask.nonce = 1;
  // Sets up state for the input to work on: the host registers and must get one Hosting reply with
  // a code, the joiner looks that code up and gets a ticket, and then the joiner offers a
  // description.
  std::vector<std::string> back = lab.Send(host, rv::Encode(ask));
  const auto hosting = back.size() == 1 ? rv::Decode(back[0], refusal) : std::nullopt;
  if (!hosting || hosting->kind != rv::Kind::Hosting) return "the set-up's host has no code";
  ask.kind = rv::Kind::Lookup;
  ask.code = hosting->code;
  back = lab.Send(joiner, rv::Encode(ask));
  const auto found = back.size() == 1 ? rv::Decode(back[0], refusal) : std::nullopt;
  if (!found || found->kind != rv::Kind::Found) return "the set-up's joiner found nothing";
  ask.kind = rv::Kind::Offer;
  ask.ticket = found->ticket;
  ask.piece = {0, 1, "a description"};
  lab.Send(joiner, rv::Encode(ask));

  // The input arrives from the host, from the joiner and from an address the service has not seen.
  std::vector<std::pair<rv::Address, std::string>> inputs = {
      {host, bytes}, {joiner, bytes}, {V4(203, 0, 113, 9, 9), bytes}};
  if (d && rv::IsRequest(d->kind)) {
    // The same request with the code, token and ticket the host and the joiner hold, so that it
    // reaches past their checks.
    rv::Datagram real = *d;
    real.code = hosting->code;
    real.token = hosting->token;
    real.ticket = found->ticket;
    inputs.push_back({host, rv::Encode(real)});
    inputs.push_back({joiner, rv::Encode(real)});
  }
  rv::Service& service = lab.service();
  // Replies to the set-up are discarded, so CheckSent sees only replies to the fuzz input.
  service.TakeOutgoing();
  for (const auto& [from, input] : inputs) {
    service.Receive(from, input, lab.Now());
    if (std::string problem = CheckSent(service, input.size()); !problem.empty()) return problem;
    // After a tick nothing answers a specific input, so replies are bounded only by kMaxDatagram.
    service.Tick(lab.Now());
    if (std::string problem = CheckSent(service, rv::kMaxDatagram); !problem.empty()) {
      return problem;
    }
  }
  // Every count and the bytes held must stay within the configured limits, whatever arrived.
  if (service.hosts() > config.limits.hosts ||
      service.introductions() > config.limits.introductions ||
      service.addresses() > config.limits.addresses ||
      service.networks() > config.limits.networks ||
      service.BytesHeld() > rv::Service::MostBytes(config.limits)) {
    return "the service holds more than its caps";
  }

  // A hosting client and a waiting one, handed the bytes as if from the service.
  RendezvousLab clients(LabConfig(), 4);
  const size_t h = clients.Add(host, 1), j = clients.Add(joiner, 2);
  clients.client(h).Host(clients.now_micros());
  // Each client is brought to its state in order. The host gets a code, and the joiner joins with
  // that code, offers a description and waits. Each wait is capped at 1000.
  clients.RunUntil([&] { return clients.client(h).code().has_value(); }, 1000);
  clients.client(j).Join(rv::CodeText(*clients.client(h).code()), clients.now_micros());
  clients.RunUntil([&] { return clients.client(j).state() == rv::Client::State::Describing; },
                   1000);
  clients.client(j).Offer("a description", clients.now_micros());
  clients.RunUntil([&] { return clients.client(j).state() == rv::Client::State::Waiting; }, 1000);
  for (size_t m : {h, j}) {
    rv::Client& c = clients.client(m);
    const rv::Client::State before = c.state();
    c.Receive(bytes, clients.now_micros());
    c.Poll(clients.now_micros());
    for (const std::string& out : c.TakeOutgoing()) {
      if (!rv::Decode(out, refusal)) return "a client sent what it cannot read: " + refusal.why;
    }
    using State = rv::Client::State;
    const State after = c.state();
    // The only moves allowed are staying put, failing, Waiting to Answered, and Hosting to
    // Registering.
    const bool may = after == before || after == State::Failed ||
                     (before == State::Waiting && after == State::Answered) ||
                     (before == State::Hosting && after == State::Registering);
    if (!may) return "a client moved where it may not";
    if (after == State::Failed && c.FailureText().empty()) {
      return "a client failed without saying why";
    }
  }
  return "";
}

}  // namespace testing_support
