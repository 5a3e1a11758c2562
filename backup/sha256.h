// backup/sha256.h: the content hash the journal records of each original, computed by the system's own
// library: libcrypto natively (sha256_openssl.cpp), the CryptoAPI on Windows (sha256_win32.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

// Thrown by every member of Sha256 when the library cannot hash: on Windows, when the system has no provider
// of SHA-256 (CryptAcquireContextW with PROV_RSA_AES; XP SP3 and later have one) or it fails. No digest is
// made up then: what() says why, in Russian (UTF-8), for the report.
class Sha256Unavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Add(const unsigned char* bytes, std::size_t size);
    void Add(const std::string& text) { Add(reinterpret_cast<const unsigned char*>(text.data()), text.size()); }
    // The digest as 64 lower-case hex digits; the object is spent afterwards.
    std::string HexDigest();

private:
    struct State;
    std::unique_ptr<State> state_;
};
