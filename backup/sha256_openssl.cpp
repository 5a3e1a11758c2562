// backup/sha256_openssl.cpp: Sha256 on POSIX hosts, from libcrypto.
#include <openssl/evp.h>

#include "sha256.h"

// Holds one libcrypto digest context per object: the constructor starts it, each Add advances it,
// and HexDigest finishes it and spells the 32 raw bytes as 64 digits, high half of each byte
// first.
struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
};

namespace {

[[noreturn]] void Fail() { throw Sha256Unavailable("Не удалось вычислить контрольную сумму SHA-256: ошибка libcrypto."); }

}  // namespace

Sha256::Sha256() : state_(new State) {
    state_->context = EVP_MD_CTX_new();
    if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
        // A throw here skips ~Sha256, and State frees nothing by itself, so the context is
        // released by hand; EVP_MD_CTX_free accepts null.
        EVP_MD_CTX_free(state_->context);
        Fail();
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->context); }

void Sha256::Add(const unsigned char* bytes, std::size_t size) {
    if (EVP_DigestUpdate(state_->context, bytes, size) != 1) Fail();
}

std::string Sha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(state_->context, digest, &size) != 1 || size != 32) Fail();
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}
