/*
 * Turns Datagram values into the rendezvous byte layout and back, with helpers for join codes,
 * addresses and description pieces. Encode writes the common header, then only the fields the kind
 * uses, in a fixed order, and pads requests with zeros to kRequestBytes. Decode reads the same
 * order through Reader, which wraps a tk::ByteReader and keeps the reason for the first failure.
 * Decode fills the Refusal as it goes, so even a refused datagram reports whether it carried the
 * magic, which version it had and, for a request, its id. The Put and Get helpers for each part
 * must stay in step field by field, or a round trip breaks.
 */
#include "net/rendezvous_wire.h"

#include <cstdio>

#include "toolkit/bytes.h"

namespace veltrach::rendezvous {

namespace {

// Printable ASCII plus carriage return, newline and tab is what a description piece may hold; any
// other byte, including every byte from 0x80 up, makes the piece fail.
bool DescriptionChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 0x20 && u <= 0x7E) || c == '\r' || c == '\n' || c == '\t';
}

// Only ASCII letters, digits, dot, hyphen and colon; ServerNameOk adds the length and
// leading-hyphen checks.
bool HostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == ':';
}

// Printable ASCII without the space, so a username or password holds no blanks or control bytes.
bool CredentialChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u <= 0x7E;
}

// An empty string passes, so a caller that needs content checks for emptiness itself, as
// ServerNameOk does.
template <typename Pred>
bool AllOf(const std::string& text, Pred pred) {
  for (char c : text) {
    if (!pred(c)) return false;
  }
  return true;
}

// Reading a datagram: each step says what was wrong when it fails, and the first failure stands.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : r_(bytes) {}

  // Reads one fixed-size value. On a short read it records `what` and returns false, so calls
  // chain with && and stop at the first failure.
  template <typename T>
  bool Get(T& value, const char* what) {
    return r_.Get(value) || Fail(what);
  }
  // Keeps only the first reason, so a later check made after a failed read cannot hide the step
  // that went wrong. It always returns false, so it can end a return expression.
  bool Fail(const char* why) {
    if (why_.empty()) why_ = why;
    return false;
  }
  bool Check(bool ok, const char* why) { return ok || Fail(why); }

  // Reads all kCodeLength bytes before checking any of them, so a short datagram is reported as
  // cut short, not as holding a bad letter.
  bool GetCode(Code& code) {
    for (char& c : code) {
      if (!Get(c, "cut short in its code")) return false;
    }
    for (char c : code) {
      if (!IsCodeLetter(c)) return Fail("its code has a character no code has");
    }
    return true;
  }
  // Any failure of GetShortText is reported as `cut`, whatever caused it.
  bool GetText(std::string& text, const char* cut) { return r_.GetShortText(text) || Fail(cut); }
  bool GetTicket(Ticket& t) {
    return Get(t.issued, "cut short in its ticket") && Get(t.salt, "cut short in its ticket") &&
           Get(t.mac, "cut short in its ticket");
  }
  // Used where only a piece's index travels (Poll, Accept, Taken). With no count beside it, only
  // kMaxPieces can bound it: with kMaxPieces 2, index 2 is refused.
  bool GetIndex(uint8_t& index) {
    return Get(index, "cut short in its piece") &&
           Check(index < kMaxPieces, "its piece is past the last a description has");
  }
  // Count, index and length are checked before the text is read, so a wrong length never pulls in
  // bytes that belong to later fields. With kPieceBytes 1000 and count 2, piece 0 must be exactly
  // 1000 bytes and piece 1 from 1 to 1000 bytes, the same cut CutDescription makes.
  bool GetPiece(Piece& p) {
    uint16_t length = 0;
    if (!Get(p.index, "cut short in its piece") || !Get(p.count, "cut short in its piece") ||
        !Get(length, "cut short in its piece")) {
      return false;
    }
    if (p.count < 1 || p.count > kMaxPieces) return Fail("its description has too many pieces");
    if (p.index >= p.count) return Fail("its piece is past the last of its description");
    if (length < 1 || length > kPieceBytes) return Fail("its piece's length is out of range");
    if (p.index + 1 < p.count && length != kPieceBytes) {
      return Fail("a piece before the last of its description is not full");
    }
    if (!r_.GetBytes(length, p.text)) return Fail("cut short in its piece");
    return Check(AllOf(p.text, DescriptionChar), "its description is not text");
  }
  // Family 4 reads 4 address bytes and family 6 reads 16; for family 4 the other 12 entries of
  // bytes keep whatever the Address already held.
  bool GetAddress(Address& a) {
    if (!Get(a.family, "cut short in an address")) return false;
    if (a.family != 4 && a.family != 6) return Fail("an address is of no known family");
    const size_t n = a.family == 4 ? 4 : 16;
    for (size_t i = 0; i < n; ++i) {
      if (!Get(a.bytes[i], "cut short in an address")) return false;
    }
    return Get(a.port, "cut short in an address") && Check(a.port != 0, "an address has port 0");
  }
  bool GetIce(IceServers& ice) {
    uint8_t count = 0;
    if (!Get(count, "cut short in its servers")) return false;
    // The count is checked before assign, so the count byte alone cannot size the vector past
    // kMaxServers.
    if (count > kMaxServers) return Fail("it names too many servers");
    ice.servers.assign(count, Server{});
    bool turn = false;
    for (Server& s : ice.servers) {
      if (!Get(s.kind, "cut short in its servers") ||
          !Check(static_cast<uint8_t>(s.kind) >= static_cast<uint8_t>(ServerKind::Stun) &&
                     static_cast<uint8_t>(s.kind) <= static_cast<uint8_t>(ServerKind::TurnTls),
                 "a server is of no known kind") ||
          !GetText(s.host, "cut short in its servers") ||
          !Check(ServerNameOk(s.host), "a server's name is not one") ||
          !Get(s.port, "cut short in its servers") || !Check(s.port != 0, "a server has port 0")) {
        return false;
      }
      // Every kind other than Stun is a TURN kind and calls for credentials.
      turn = turn || s.kind != ServerKind::Stun;
    }
    if (!GetText(ice.username, "cut short in its credentials") ||
        !GetText(ice.password, "cut short in its credentials")) {
      return false;
    }
    // Both credentials share the same limits: at most kMaxCredential bytes of CredentialChar. An
    // empty one passes here.
    for (const std::string* t : {&ice.username, &ice.password}) {
      if (t->size() > kMaxCredential || !AllOf(*t, CredentialChar)) {
        return Fail("its credentials are not text");
      }
    }
    // Credentials must be present exactly when at least one TURN server is named: both empty with
    // only STUN servers, both set otherwise. One empty and one set is refused in either case.
    return Check(turn == !ice.username.empty() && turn == !ice.password.empty(),
                 "its credentials do not go with its servers");
  }

  // Gives Decode direct access for its trailing-byte checks, which set the reason themselves.
  tk::ByteReader& raw() { return r_; }
  const std::string& why() const { return why_; }

 private:
  tk::ByteReader r_;
  std::string why_;
};

void PutCode(tk::ByteWriter& w, const Code& code) {
  for (char c : code) w.Put(c);
}

void PutTicket(tk::ByteWriter& w, const Ticket& t) {
  w.Put(t.issued);
  w.Put(t.salt);
  w.Put(t.mac);
}

// The text's length goes out as 16 bits to match GetPiece; the size limits are enforced only when
// reading.
void PutPiece(tk::ByteWriter& w, const Piece& p) {
  w.Put(p.index);
  w.Put(p.count);
  w.Put(static_cast<uint16_t>(p.text.size()));
  w.out += p.text;
}

// Any family other than 6 writes 4 address bytes, while the family byte is written as given.
void PutAddress(tk::ByteWriter& w, const Address& a) {
  w.Put(a.family);
  for (size_t i = 0; i < (a.family == 6 ? 16U : 4U); ++i) w.Put(a.bytes[i]);
  w.Put(a.port);
}

// The server count is written as a single byte.
void PutIce(tk::ByteWriter& w, const IceServers& ice) {
  w.Put(static_cast<uint8_t>(ice.servers.size()));
  for (const Server& s : ice.servers) {
    w.Put(s.kind);
    w.PutShortText(s.host);
    w.Put(s.port);
  }
  w.PutShortText(ice.username);
  w.PutShortText(ice.password);
}

}  // namespace

// Refuses a leading hyphen; "::1" passes because colons are allowed for an unbracketed IPv6
// address.
bool ServerNameOk(const std::string& host) {
  return !host.empty() && host.size() <= kMaxServerName && AllOf(host, HostChar) && host[0] != '-';
}

// Scans kCodeLetters entries, which leaves out the alphabet's terminating null, so '\0' is never a
// code letter.
bool IsCodeLetter(char c) {
  for (size_t i = 0; i < kCodeLetters; ++i) {
    if (kCodeAlphabet[i] == c) return true;
  }
  return false;
}

std::string CodeText(const Code& code) {
  return std::string(code.data(), code.size());
}

// Skips spaces and hyphens anywhere and raises lowercase to uppercase. Look-alike characters get
// their own message before the general check. For example "ab3 k9z" becomes AB3K9Z.
std::optional<Code> ReadCode(const std::string& typed, std::string& why) {
  std::string letters;
  for (char c : typed) {
    if (c == ' ' || c == '-') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '0' || c == 'O' || c == '1' || c == 'I' || c == 'L') {
      why = "a code has no 0, O, 1, I or L";
      return std::nullopt;
    }
    if (!IsCodeLetter(c)) {
      why = "a code has only letters and digits";
      return std::nullopt;
    }
    letters += c;
  }
  // The length is counted after separators are removed, so "AB3-K9Z" and "ab3k9z" are both six
  // letters.
  if (letters.size() != kCodeLength) {
    why = "a code has 6 characters";
    return std::nullopt;
  }
  Code code{};
  for (size_t i = 0; i < kCodeLength; ++i) code[i] = letters[i];
  return code;
}

std::string AddressText(const Address& a) {
  char text[64];
  if (a.family == 4) {
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", a.bytes[0], a.bytes[1], a.bytes[2],
                  a.bytes[3], a.port);
    return text;
  }
  // The usual short form: the longest run of two or more zero groups becomes "::".
  uint16_t groups[8];
  for (size_t i = 0; i < 8; ++i) {
    groups[i] = static_cast<uint16_t>(a.bytes[2 * i] << 8 | a.bytes[2 * i + 1]);
  }
  // best starts at 8, past the last group, and best_length at 1. So a single zero group never
  // qualifies, and when there is no run, no "::" is written. On a tie the earlier run stays,
  // because only a longer run replaces it.
  size_t best = 8, best_length = 1;
  for (size_t i = 0; i < 8;) {
    size_t j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > best_length) {
      best = i;
      best_length = j - i;
    }
    // Jumps past a zero run, or moves one group on when the current group is nonzero.
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  for (size_t i = 0; i < 8; ++i) {
    if (i == best) {
      out += "::";
      // Skips the rest of the run; the loop's ++i then lands on the group after it. For
      // 2001:db8:0:0:0:0:0:1, best is 2 and best_length is 5, so the output is [2001:db8::1]. All
      // zeros give [::].
      i += best_length - 1;
      continue;
    }
    // No colon is written right after "::", since that pair already separates the groups.
    if (i > 0 && i != best + best_length) out += ':';
    std::snprintf(text, sizeof(text), "%x", groups[i]);
    out += text;
  }
  std::snprintf(text, sizeof(text), "]:%u", a.port);
  return out + text;
}

// Empty text, or text longer than kMaxDescription, gives no pieces at all; an empty result is the
// only sign of that. The count rounds up: 1500 bytes give pieces of 1000 and 500, and exactly 1000
// bytes give one piece.
std::vector<Piece> CutDescription(const std::string& text) {
  std::vector<Piece> pieces;
  if (text.empty() || text.size() > kMaxDescription) return pieces;
  const size_t count = (text.size() + kPieceBytes - 1) / kPieceBytes;
  for (size_t i = 0; i < count; ++i) {
    pieces.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(count),
                      text.substr(i * kPieceBytes, kPieceBytes)});
  }
  return pieces;
}

// Compares the numeric value only: every value up to Leave counts as a request.
bool IsRequest(Kind kind) {
  return static_cast<uint8_t>(kind) <= static_cast<uint8_t>(Kind::Leave);
}

std::string Encode(const Datagram& d) {
  tk::ByteWriter w;
  w.Put(kRendezvousMagic);
  w.Put(kRendezvousVersion);
  w.Put(d.kind);
  w.Put(d.request);
  switch (d.kind) {
    case Kind::Register:
      w.Put(d.nonce);
      break;
    case Kind::Refresh:
    case Kind::Leave:
      PutCode(w, d.code);
      w.Put(d.token);
      break;
    case Kind::Lookup:
      PutCode(w, d.code);
      break;
    case Kind::Offer:
      PutCode(w, d.code);
      PutTicket(w, d.ticket);
      PutPiece(w, d.piece);
      break;
    case Kind::Poll:
      PutCode(w, d.code);
      PutTicket(w, d.ticket);
      w.Put(d.piece.index);
      break;
    case Kind::Accept:
      PutCode(w, d.code);
      w.Put(d.token);
      w.Put(d.intro);
      w.Put(d.piece.index);
      break;
    case Kind::Answer:
      PutCode(w, d.code);
      w.Put(d.token);
      w.Put(d.intro);
      PutPiece(w, d.piece);
      break;
    case Kind::Hosting:
      PutCode(w, d.code);
      w.Put(d.token);
      w.Put(d.refresh_ms);
      w.Put(d.expires_ms);
      PutAddress(w, d.seen);
      PutIce(w, d.ice);
      break;
    case Kind::Found:
      PutCode(w, d.code);
      PutTicket(w, d.ticket);
      PutAddress(w, d.seen);
      PutIce(w, d.ice);
      break;
    case Kind::Taken:
      w.Put(d.piece.index);
      break;
    case Kind::Waiting:
      w.Put(d.stage);
      break;
    case Kind::Answered:
      PutAddress(w, d.seen);
      PutPiece(w, d.piece);
      break;
    case Kind::Introduce:
      PutCode(w, d.code);
      w.Put(d.intro);
      PutAddress(w, d.seen);
      PutPiece(w, d.piece);
      break;
    case Kind::Error:
      w.Put(d.error);
      w.Put(d.detail);
      break;
  }
  // Only requests are padded; an answer stays as long as its content, which Decode's trailing
  // check requires. A request already at or past kRequestBytes is left as it is.
  if (IsRequest(d.kind) && w.out.size() < kRequestBytes) w.out.resize(kRequestBytes, '\0');
  return w.out;
}

std::optional<Datagram> Decode(const std::string& bytes, Refusal& refusal) {
  // Reset first, so no field from an earlier call survives.
  refusal = Refusal{};
  // Checked before anything is read.
  if (bytes.size() > kMaxDatagram) {
    refusal.why = "longer than any datagram";
    return std::nullopt;
  }
  Reader r(bytes);
  uint32_t magic = 0;
  uint16_t version = 0;
  if (!r.Get(magic, "shorter than any datagram") ||
      !r.Check(magic == kRendezvousMagic, "not a rendezvous datagram") ||
      !r.Get(version, "shorter than any datagram")) {
    refusal.why = r.why();
    return std::nullopt;
  }
  // From here the bytes count as a rendezvous datagram, with their version recorded even when it
  // differs from ours.
  refusal.ours = true;
  refusal.version = version;
  Datagram d;
  uint8_t kind = 0;
  // Kind and id are read before the version check, so a datagram of another version still yields
  // its request id.
  const bool header =
      r.Get(kind, "shorter than any datagram") && r.Get(d.request, "shorter than any datagram");
  // Tested on the raw byte, so kinds 9 to 19, unknown here, still count as asking.
  if (header && kind < static_cast<uint8_t>(Kind::Hosting)) {
    refusal.asks = true;
    refusal.request = d.request;
  }
  if (version != kRendezvousVersion) {
    // Another version may lay out the rest otherwise: nothing more is read.
    refusal.why = "of version " + std::to_string(version);
    return std::nullopt;
  }
  if (!header) {
    refusal.why = r.why();
    return std::nullopt;
  }
  // Values between Leave and Hosting are unknown in this version.
  const bool known =
      (kind >= static_cast<uint8_t>(Kind::Register) && kind <= static_cast<uint8_t>(Kind::Leave)) ||
      (kind >= static_cast<uint8_t>(Kind::Hosting) && kind <= static_cast<uint8_t>(Kind::Error));
  if (!known) {
    refusal.why = "of no known kind";
    return std::nullopt;
  }
  d.kind = static_cast<Kind>(kind);
  // A request must be exactly kRequestBytes long, checked before its content is read.
  if (IsRequest(d.kind) && bytes.size() != kRequestBytes) {
    refusal.why = "a request not padded to a request's size";
    return std::nullopt;
  }
  bool ok = true;
  switch (d.kind) {
    case Kind::Register:
      ok = r.Get(d.nonce, "cut short in its nonce");
      break;
    case Kind::Refresh:
    case Kind::Leave:
      ok = r.GetCode(d.code) && r.Get(d.token, "cut short in its token");
      break;
    case Kind::Lookup:
      ok = r.GetCode(d.code);
      break;
    case Kind::Offer:
      ok = r.GetCode(d.code) && r.GetTicket(d.ticket) && r.GetPiece(d.piece);
      break;
    case Kind::Poll:
      ok = r.GetCode(d.code) && r.GetTicket(d.ticket) && r.GetIndex(d.piece.index);
      break;
    case Kind::Accept:
      ok = r.GetCode(d.code) && r.Get(d.token, "cut short in its token") &&
           r.Get(d.intro, "cut short in its introduction") && r.GetIndex(d.piece.index);
      break;
    case Kind::Answer:
      ok = r.GetCode(d.code) && r.Get(d.token, "cut short in its token") &&
           r.Get(d.intro, "cut short in its introduction") && r.GetPiece(d.piece);
      break;
    case Kind::Hosting:
      ok =
          r.GetCode(d.code) && r.Get(d.token, "cut short in its token") &&
          r.Get(d.refresh_ms, "cut short in its times") &&
          r.Get(d.expires_ms, "cut short in its times") &&
          r.Check(d.refresh_ms >= 1 && d.refresh_ms < d.expires_ms, "its times are out of order") &&
          r.GetAddress(d.seen) && r.GetIce(d.ice);
      break;
    case Kind::Found:
      ok = r.GetCode(d.code) && r.GetTicket(d.ticket) && r.GetAddress(d.seen) && r.GetIce(d.ice);
      break;
    case Kind::Taken:
      ok = r.GetIndex(d.piece.index);
      break;
    case Kind::Waiting:
      ok = r.Get(d.stage, "cut short in its stage") &&
           r.Check(static_cast<uint8_t>(d.stage) <= static_cast<uint8_t>(Stage::Delivered),
                   "its stage is unknown");
      break;
    case Kind::Answered:
      ok = r.GetAddress(d.seen) && r.GetPiece(d.piece);
      break;
    case Kind::Introduce:
      ok = r.GetCode(d.code) && r.Get(d.intro, "cut short in its introduction") &&
           r.GetAddress(d.seen) && r.GetPiece(d.piece);
      break;
    case Kind::Error:
      ok = r.Get(d.error, "cut short in its error") &&
           r.Check(static_cast<uint8_t>(d.error) >= static_cast<uint8_t>(ErrorKind::Version) &&
                       static_cast<uint8_t>(d.error) <= kLastErrorKind,
                   "its error is of no known kind");
      // The detail is read only after the error kind has passed its check.
      ok = ok && r.Get(d.detail, "cut short in its error");
      break;
  }
  if (!ok) {
    refusal.why = r.why();
    return std::nullopt;
  }
  // What follows a request's content is its padding, all zero; nothing follows an answer's.
  if (IsRequest(d.kind)) {
    std::string rest;
    // Takes everything left through raw(), so this read cannot fail on a short remainder.
    r.raw().GetBytes(r.raw().left(), rest);
    if (rest.find_first_not_of('\0') != std::string::npos) {
      refusal.why = "its padding is not zero";
      return std::nullopt;
    }
  } else if (r.raw().left() != 0) {
    refusal.why = "longer than its content";
    return std::nullopt;
  }
  return d;
}

}  // namespace veltrach::rendezvous
