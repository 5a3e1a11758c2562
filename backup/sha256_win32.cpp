// backup/sha256_win32.cpp: Sha256 on Windows, from the CryptoAPI: the AES provider type is the one that has
// SHA-256 on Windows XP SP3, and every call here is exported there.
// The headers declare CALG_SHA_256 from XP SP3 on, which is what the programs need; the build names XP alone.
#define NTDDI_VERSION 0x05010300  // NTDDI_WINXPSP3
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>

#include "sha256.h"

struct Sha256::State {
    HCRYPTHASH hash = 0;
};

namespace {

[[noreturn]] void Fail(const char* what, DWORD error) {
    char text[256];
    std::snprintf(text, sizeof text, "Не удалось вычислить контрольную сумму SHA-256: %s (ошибка 0x%08lX).", what,
                  static_cast<unsigned long>(error));
    throw Sha256Unavailable(text);
}

// One provider for the whole run, acquired at the first hash: acquiring loads the provider's DLL.
struct Provider {
    Provider() {
        if (!CryptAcquireContextW(&handle, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
            handle = 0;
            error = GetLastError();
        }
    }
    ~Provider() {
        if (handle) CryptReleaseContext(handle, 0);
    }
    HCRYPTPROV handle = 0;
    DWORD error = 0;
};

HCRYPTPROV TheProvider() {
    static const Provider provider;
    if (!provider.handle) Fail("в системе нет поставщика CryptoAPI с SHA-256", provider.error);
    return provider.handle;
}

}  // namespace

Sha256::Sha256() : state_(new State) {
    if (!CryptCreateHash(TheProvider(), CALG_SHA_256, 0, 0, &state_->hash)) {
        state_->hash = 0;
        Fail("поставщик CryptoAPI не создал хеш SHA-256", GetLastError());
    }
}

Sha256::~Sha256() {
    if (state_->hash) CryptDestroyHash(state_->hash);
}

void Sha256::Add(const unsigned char* bytes, std::size_t size) {
    // CryptHashData takes a 32-bit length.
    constexpr std::size_t kMostAtOnce = 1u << 30;
    do {
        const DWORD part = static_cast<DWORD>(size < kMostAtOnce ? size : kMostAtOnce);
        if (!CryptHashData(state_->hash, bytes, part, 0)) Fail("ошибка CryptHashData", GetLastError());
        bytes += part;
        size -= part;
    } while (size > 0);
}

std::string Sha256::HexDigest() {
    BYTE digest[32];
    DWORD size = sizeof digest;
    if (!CryptGetHashParam(state_->hash, HP_HASHVAL, digest, &size, 0) || size != sizeof digest)
        Fail("ошибка CryptGetHashParam", GetLastError());
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (DWORD i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}
