#pragma once
// MD5 message digest (RFC 1321). Used for the device login digest, the LAN
// search messages and the update check. One object serves one thread; each
// digest starts afresh with Init.

#include <cstdint>
#include <memory>

struct Md5Context;

class CMD5Crypt {
public:
    CMD5Crypt();
    virtual ~CMD5Crypt();
    CMD5Crypt(const CMD5Crypt&) = delete;
    CMD5Crypt& operator=(const CMD5Crypt&) = delete;

    // Writes the 16 raw digest bytes of data[0..length) into digest; callers
    // format them as text themselves. A negative length digests nothing.
    void GetMd5String(unsigned char* digest, const char* data, int length);

    void Init();
    void Update(const unsigned char* input, unsigned int length);
    // Writes 16 bytes, then wipes the context so no message state lingers.
    void Final(unsigned char* digest);

private:
    static void MD5Transform(uint32_t state[4], const unsigned char block[64]);
    static void Encode(unsigned char* output, const uint32_t* input, unsigned int length);
    static void Decode(uint32_t* output, const unsigned char* input, unsigned int length);

    std::unique_ptr<Md5Context> context_;
};
