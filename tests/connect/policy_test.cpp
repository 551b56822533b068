// The two connect policies, row by row: for each path state, path and result,
// whether the outcome is reported and what becomes of "more".

#include <gtest/gtest.h>

#include <memory>

#include "connect/connect_policy.h"
#include "connect/connect_types.h"

namespace {

constexpr int F = k_path_failed;
constexpr int L = k_path_logged_in;
constexpr int P = k_path_pending;

constexpr int D1 = connect_type_direct;
constexpr int N2 = connect_type_nat;
constexpr int R3 = connect_type_relay;

struct row_t {
    const char* name;
    bool all_in;
    int d, n, r;  // path states after the path's own state was set
    int path;
    bool ok;
    bool reported;
    int more_after;  // with more 1 before
};

void check(connect_policy_t& p, const row_t& row) {
    p.direct_state = row.d;
    p.nat_state = row.n;
    p.relay_state = row.r;
    p.should_ret = 3;
    p.ret_count = row.all_in ? 3 : 2;
    int more = 1;
    EXPECT_EQ(p.should_callback(row.ok ? 0 : k_err_connect_failed, row.path, &more), row.reported)
        << row.name;
    EXPECT_EQ(more, row.more_after) << row.name;
}

TEST(PolicyTest, DefaultPolicyPrefersDirectAndNatOverTheRelay) {
    const row_t rows[] = {
        // all in: direct and NAT always reported, more 0
        {"all in, direct ok", true, L, F, F, D1, true, true, 0},
        {"all in, direct fail", true, F, L, L, D1, false, true, 0},
        {"all in, nat fail", true, L, F, L, N2, false, true, 0},
        // all in: relay reported unless direct or NAT logged in
        {"all in, relay ok, none in", true, F, F, L, R3, true, true, 0},
        {"all in, relay ok, direct in", true, L, F, L, R3, true, false, 0},
        {"all in, relay fail, nat in", true, F, L, F, R3, false, false, 0},
        {"all in, relay fail, none in", true, F, F, F, R3, false, true, 0},
        // not all in, direct success: reported when N is 0 or 2
        {"direct ok, nat pending", false, L, P, P, D1, true, true, 0},
        {"direct ok, nat failed", false, L, F, P, D1, true, true, 0},
        {"direct ok, nat in", false, L, L, P, D1, true, false, 1},
        // not all in, direct failure: reported when N is 0 and R not 2
        {"direct fail, nat failed, relay failed", false, F, F, F, D1, false, true, 0},
        {"direct fail, nat failed, relay in", false, F, F, L, D1, false, true, 0},
        {"direct fail, nat failed, relay pending", false, F, F, P, D1, false, false, 1},
        {"direct fail, nat pending", false, F, P, F, D1, false, false, 1},
        // not all in, NAT success: reported when D is 0 or 2
        {"nat ok, direct pending", false, P, L, P, N2, true, true, 0},
        {"nat ok, direct failed", false, F, L, P, N2, true, true, 0},
        {"nat ok, direct in", false, L, L, P, N2, true, false, 1},
        // not all in, NAT failure: reported when D is 0 and R not 2
        {"nat fail, direct failed, relay failed", false, F, F, F, N2, false, true, 0},
        {"nat fail, direct failed, relay pending", false, F, F, P, N2, false, false, 1},
        {"nat fail, direct pending", false, P, F, F, N2, false, false, 1},
        // not all in, relay success: reported unless D or N is in; more 0
        // only when both failed
        {"relay ok, both pending", false, P, P, L, R3, true, true, 1},
        {"relay ok, both failed", false, F, F, L, R3, true, true, 0},
        {"relay ok, direct failed, nat pending", false, F, P, L, R3, true, true, 1},
        {"relay ok, direct in", false, L, P, L, R3, true, false, 1},
        {"relay ok, nat in", false, P, L, L, R3, true, false, 1},
        // not all in, relay failure: never
        {"relay fail, both failed", false, F, F, F, R3, false, false, 1},
        // other path types: never; more 0 when all in
        {"other, not all in", false, F, F, F, 0, true, false, 1},
        {"other, all in", true, F, F, F, 7, true, false, 0},
    };
    for (const row_t& row : rows) {
        default_connect_policy_t p;
        check(p, row);
    }
}

TEST(PolicyTest, RelayFirstPolicyPrefersTheRelay) {
    const row_t rows[] = {
        // all in: relay always reported, more 0
        {"all in, relay ok", true, L, L, L, R3, true, true, 0},
        {"all in, relay fail", true, F, L, F, R3, false, true, 0},
        // all in: direct and NAT reported unless the relay is in
        {"all in, direct ok, relay failed", true, L, F, F, D1, true, true, 0},
        {"all in, direct fail, relay failed", true, F, F, F, D1, false, true, 0},
        {"all in, direct ok, relay in", true, L, F, L, D1, true, false, 0},
        {"all in, nat ok, relay in", true, F, L, L, N2, true, false, 0},
        {"all in, nat fail, relay failed", true, F, F, F, N2, false, true, 0},
        // not all in, relay success: always, more 0
        {"relay ok, direct in", false, L, P, L, R3, true, true, 0},
        {"relay ok, both pending", false, P, P, L, R3, true, true, 0},
        // not all in, relay failure: never
        {"relay fail", false, P, P, F, R3, false, false, 1},
        // not all in, direct success: unless N or R is in; more 0 when R is 0
        {"direct ok, relay pending", false, L, P, P, D1, true, true, 1},
        {"direct ok, relay failed", false, L, P, F, D1, true, true, 0},
        {"direct ok, relay in", false, L, P, L, D1, true, false, 1},
        {"direct ok, nat in", false, L, L, P, D1, true, false, 1},
        // not all in, NAT success: unless D or R is in; more 0 when R is 0
        {"nat ok, relay pending", false, P, L, P, N2, true, true, 1},
        {"nat ok, relay failed", false, F, L, F, N2, true, true, 0},
        {"nat ok, direct in", false, L, L, P, N2, true, false, 1},
        {"nat ok, relay in", false, P, L, L, N2, true, false, 1},
        // not all in, direct or NAT failure: never
        {"direct fail", false, F, P, F, D1, false, false, 1},
        {"nat fail", false, P, F, F, N2, false, false, 1},
        // other path types
        {"other, not all in", false, F, F, F, 0, true, false, 1},
        {"other, all in", true, F, F, F, 4, true, false, 0},
    };
    for (const row_t& row : rows) {
        relay_first_connect_policy_t p;
        check(p, row);
    }
}

TEST(PolicyTest, MoreIsNeverSetBackOnceCleared) {
    default_connect_policy_t p;
    p.should_ret = 3;
    p.ret_count = 1;
    p.direct_state = L;
    int more = 0;
    // A case that leaves more unchanged must not raise it.
    EXPECT_FALSE(p.should_callback(0, R3, &more));
    EXPECT_EQ(more, 0);
}

TEST(PolicyTest, ValueThreeSelectsRelayFirstAndEveryOtherTheDefault) {
    for (int value : {0, 1, 2, 3, 4, 6, 7, 512, 1024, -1}) {
        std::unique_ptr<connect_policy_t, connect_policy_deleter> p(new_connect_policy(value));
        const bool relay_first = dynamic_cast<relay_first_connect_policy_t*>(p.get()) != nullptr;
        EXPECT_EQ(relay_first, value == 3) << value;
        EXPECT_NE(dynamic_cast<default_connect_policy_t*>(p.get()) != nullptr, relay_first)
            << value;
    }
}

TEST(PolicyTest, CountsAndStates) {
    default_connect_policy_t p;
    p.set_should_ret(2);
    p.set_should_ret(3);  // only while unset
    EXPECT_EQ(p.should_ret, 2);
    p.set_ret_count(2);
    EXPECT_TRUE(p.all_in());

    p.set_status(D1, true);
    p.set_status(N2, false);
    p.set_status(0, true);  // ignored
    p.set_status(4, false);
    EXPECT_EQ(p.direct_state, L);
    EXPECT_EQ(p.nat_state, F);
    EXPECT_EQ(p.relay_state, P);
}

}  // namespace
