#pragma once
// A Secret Service on the test's own session bus that takes the service's
// name and never answers a call: a keyring that hangs (waiting for a prompt
// nobody answers, or stuck). It lives until it is destroyed.
#include <memory>

namespace qv::app::test {

class SilentSecretService {
public:
    SilentSecretService();
    ~SilentSecretService();
    // Whether it holds the service's name (nobody else had it).
    bool owns() const { return owns_; }

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    bool owns_ = false;
};

}  // namespace qv::app::test
