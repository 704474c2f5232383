// What must hold for any bytes handed to the game's readers of outside data. The fuzzers
// abort on a broken property; the corpus replay test turns the same checks into failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

// Empty when the parse of `text` behaves: a success carries values in range that read back the
// same after formatting; a refusal names a line of the text and a problem.
std::string CheckSettingsParse(const std::string& text);

// Empty when loading `data` as a bitmap behaves: it either refuses with a message or gives a
// surface, and copying that surface onto an 800 x 600 one, plain and colour-keyed, copies exactly
// the pixels it should when it fits and nothing at all when it does not. `loaded`, when given,
// says which of the two it was.
std::string CheckBitmapLoad(const uint8_t* data, size_t size, bool* loaded = nullptr);

// Empty when reading `bytes` as a replay file behaves: it is refused with a reason, or it reads
// as a replay that encodes and reads back to itself and plays to the same end twice. The bytes
// are also read with their check made to agree (so that what lies behind it is reached), and as
// a replay's unpacked inputs behind a set-up of the game's own.
std::string CheckReplayRead(const std::string& bytes);

// Empty when reading `bytes` as a message of the online game behaves: it is refused with a
// reason, or it reads as a message that writes back to the same bytes.
std::string CheckNetMessage(const std::string& bytes);

// Empty when `bytes` as a rendezvous datagram behaves: it is refused with a reason or writes back
// as itself; a service holding a code and an introduction, handed it from the code's host, its
// joiner and a stranger (and, when it is a request, as the host's or the joiner's with their
// real code, token and ticket), answers with well-formed datagrams no longer than it and stays
// within its caps; and a hosting and a waiting client handed it stay as they were or move on
// as they may.
std::string CheckRendezvousDatagram(const std::string& bytes);

}  // namespace testing_support
