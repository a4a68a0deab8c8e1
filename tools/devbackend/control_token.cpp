/*
 * Issues a random token, leaves its text in a file for the tests and keeps only its SHA-256
 * digest, which matches compares with the digest of what a request presents.
 */
#include "control_token.h"

#include "crypto_text.h"
#include "secret_file.h"

#include <utility>

namespace quillmere::devbackend {

namespace {
constexpr std::size_t kTokenBytes = 32;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
}  // namespace

ControlToken ControlToken::issue(const std::filesystem::path& stateDir) {
    std::string value = CryptoText::base64Url(CryptoText::randomBytes(kTokenBytes));
    // Must come before the return, which moves the text out of value.
    SecretFile::write(stateDir / kFileName, value);
    return ControlToken(std::move(value));
}

ControlToken::ControlToken(std::string value) : _digest(CryptoText::sha256Hex(value)) {}

bool ControlToken::matches(const std::string& presented) const {
    return CryptoText::constantTimeEquals(bytesOf(CryptoText::sha256Hex(presented)),
                                          bytesOf(_digest));
}

}  // namespace quillmere::devbackend
