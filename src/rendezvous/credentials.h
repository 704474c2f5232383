// Short-lived TURN credentials in coturn's shared-secret scheme (its `static-auth-secret`): the
// user name is "<unix time they expire>:<anything>", the password the base64 of the HMAC-SHA1 of
// the user name keyed with the secret coturn shares. coturn works the password out again from the
// name and refuses a name whose time has passed, so nothing needs to be stored anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace veltrach::rendezvous {

using Sha1Digest = std::array<uint8_t, 20>;

Sha1Digest HmacSha1(const std::string& key, const std::string& data);
std::string Base64(const uint8_t* bytes, size_t size);

struct TurnCredentials {
  std::string username;
  std::string password;
};

// The password for `username`: base64(HMAC-SHA1(secret, username)).
std::string TurnPassword(const std::string& secret, const std::string& username);
// Credentials that expire at `expires` (unix time, seconds); `label` follows the time in the
// user name, so that coturn's log can tell the grants apart.
TurnCredentials MakeTurnCredentials(const std::string& secret, int64_t expires,
                                    const std::string& label);

}  // namespace veltrach::rendezvous
