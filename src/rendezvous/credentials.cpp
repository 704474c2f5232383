/*
 * Uses Nettle for both steps: HmacSha1 runs the keyed hash over a string's bytes, Base64 encodes
 * the digest, and MakeTurnCredentials joins the expiry and label with a colon before deriving the
 * password from that name.
 */
#include "rendezvous/credentials.h"

#include <nettle/base64.h>
#include <nettle/hmac.h>

namespace veltrach::rendezvous {

Sha1Digest HmacSha1(const std::string& key, const std::string& data) {
  hmac_sha1_ctx ctx;
  hmac_sha1_set_key(&ctx, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
  hmac_sha1_update(&ctx, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
  Sha1Digest digest{};
  hmac_sha1_digest(&ctx, digest.size(), digest.data());
  return digest;
}

std::string Base64(const uint8_t* bytes, size_t size) {
  // Nettle's raw encoding pads with '=', so a 20-byte digest becomes 28 characters, with no
  // terminator to trim.
  std::string out(BASE64_ENCODE_RAW_LENGTH(size), '\0');
  base64_encode_raw(out.data(), size, bytes);
  return out;
}

std::string TurnPassword(const std::string& secret, const std::string& username) {
  const Sha1Digest digest = HmacSha1(secret, username);
  return Base64(digest.data(), digest.size());
}

TurnCredentials MakeTurnCredentials(const std::string& secret, int64_t expires,
                                    const std::string& label) {
  TurnCredentials c;
  c.username = std::to_string(expires) + ":" + label;
  c.password = TurnPassword(secret, c.username);
  return c;
}

}  // namespace veltrach::rendezvous
