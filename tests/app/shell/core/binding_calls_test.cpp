// Binding, renaming and unbinding on the signed-in session, with the SDK
// double as the platform: a platform that forgot the session gets one new
// sign-in and the call once more; an acceptance or a refusal is its answer
// and needs none.

#include "app/shell/core/binding_calls.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/app/support/app_session.h"
#include "tests/app/support/screen_fixture.h"

namespace {

using qv::test::sdk_double;
using qv::test::TreeNode;

// The transport's code for a fault ("not signed in"), as the rename hands
// it back.
constexpr int k_fault = 0x800003;

enum class Platform { Accepts, Refuses, ForgotTheSession };

class BindingCallsTest : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        sdk_double().set_tree(TreeNode::group(0, "root", {TreeNode::device(1, "cam", "SN1")}));
        app_ = std::make_unique<qv::test::AppSession>();
        app_->setPlatform("127.0.0.1", 80);
        ASSERT_TRUE(app_->signIn());
        lost_ = app_->session().server();
    }
    void TearDown() override {
        app_.reset();
        ScreenFixture::TearDown();
    }
    // What the platform answers a request on that session: a session it
    // forgot is answered "not signed in", which each call folds into its
    // code as the real one does.
    int answer(Platform p, sdk_server_handle on, int refusal, int not_signed_in) const {
        if (p == Platform::ForgotTheSession) return on == lost_ ? not_signed_in : SDK_OK;
        return p == Platform::Refuses ? refusal : SDK_OK;
    }
    void script(Platform p) {
        auto& hooks = sdk_double().hooks;
        hooks.sdk_server_bind_device = [this, p](sdk_server_handle s, const char*, const char*,
                                                 int* id) {
            *id = 77;
            return answer(p, s, SDK_ERR_BIND, SDK_ERR_BIND);
        };
        hooks.sdk_server_unbind_device = [this, p](sdk_server_handle s, int) {
            return answer(p, s, SDK_ERR_UNBIND, SDK_ERR_UNBIND);
        };
        hooks.sdk_server_rename_device = [this, p](sdk_server_handle s, int, const char*) {
            return answer(p, s, SDK_ERR_WEB_FAILED, k_fault);
        };
        // A session the platform knows always has its unread count.
        hooks.sdk_server_get_unread_alarm_count = [this, p](sdk_server_handle s, int* count) {
            *count = 0;
            return p == Platform::ForgotTheSession && s == lost_ ? SDK_ERR_ALARM_UNREAD : SDK_OK;
        };
    }

    std::unique_ptr<qv::test::AppSession> app_;
    sdk_server_handle lost_ = nullptr;
};

TEST_F(BindingCallsTest, OnlyALostSessionIsSignedInAgainOnce) {
    using Call = std::function<int(QVSession*, sdk_server_handle)>;
    const struct {
        const char* name;
        const char* sdk_call;
        Call call;
        int refusal;
    } calls[] = {
        {"bind", "sdk_server_bind_device",
         [](QVSession* s, sdk_server_handle fixed) {
             int id = 0;
             return qv::app::bind_on_session(s, fixed, "NEWCAMERA0001", "key", &id);
         },
         SDK_ERR_BIND},
        {"unbind", "sdk_server_unbind_device",
         [](QVSession* s, sdk_server_handle fixed) {
             return qv::app::unbind_on_session(s, fixed, 3);
         },
         SDK_ERR_UNBIND},
        {"rename", "sdk_server_rename_device",
         [](QVSession* s, sdk_server_handle fixed) {
             return qv::app::rename_on_session(s, fixed, 3, "Porch");
         },
         SDK_ERR_WEB_FAILED},
    };
    const struct {
        Platform platform;
        bool refused;
        int logins;
        int tries;
    } answers[] = {
        {Platform::Accepts, false, 0, 1},
        {Platform::Refuses, true, 0, 1},
        {Platform::ForgotTheSession, false, 1, 2},
    };
    for (const auto& c : calls)
        for (const auto& a : answers) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(a.platform)));
            // Signed in afresh on the session the platform is to forget.
            app_->signOut();
            sdk_double().hooks = {};
            ASSERT_TRUE(app_->signIn());
            lost_ = app_->session().server();
            sdk_double().clear_calls();
            script(a.platform);
            const int result = c.call(&app_->session(), nullptr);
            EXPECT_EQ(result, a.refused ? c.refusal : SDK_OK);
            EXPECT_EQ(sdk_double().count("sdk_server_login"), a.logins);
            EXPECT_EQ(sdk_double().count(c.sdk_call), a.tries);
            if (a.logins > 0) EXPECT_NE(app_->session().server(), lost_);
        }
}

// A caller that times the bind requests hears of each one; the question
// whether the session lives and the new sign-in fall between them. A caller
// that gave up is sent nothing more: no question, no sign-in, no bind.
TEST_F(BindingCallsTest, AWatchedBindHearsOfEachRequestAndCanGiveUp) {
    const struct {
        const char* what;
        Platform platform;
        int give_up_at_answer;   // the answer after which the caller gives up (0: never)
        int give_up_at_sending;  // the request before which it gives up (0: never)
        int result;
        const char* events;
    } cases[] = {
        {"accepted", Platform::Accepts, 0, 0, SDK_OK, "send bind answer"},
        // The bind's code cannot tell a refusal: the session is asked about.
        {"refused", Platform::Refuses, 0, 0, SDK_ERR_BIND, "send bind answer probe"},
        {"lost", Platform::ForgotTheSession, 0, 0, SDK_OK,
         "send bind answer probe restore login send bind answer"},
        {"given up after the first answer", Platform::ForgotTheSession, 1, 0, SDK_ERR_BIND,
         "send bind answer"},
        {"given up before the second request", Platform::ForgotTheSession, 0, 2, SDK_ERR_BIND,
         "send bind answer probe restore login send"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app_->signOut();
        sdk_double().hooks = {};
        ASSERT_TRUE(app_->signIn());
        lost_ = app_->session().server();
        std::string events;
        auto note = [&events](const char* e) {
            events += events.empty() ? e : std::string(" ") + e;
        };
        script(c.platform);
        auto& hooks = sdk_double().hooks;
        hooks.sdk_server_bind_device = [&, bind = hooks.sdk_server_bind_device](
                                           sdk_server_handle s, const char* sn, const char* pass,
                                           int* id) {
            note("bind");
            return bind(s, sn, pass, id);
        };
        hooks.sdk_server_get_unread_alarm_count =
            [&, unread = hooks.sdk_server_get_unread_alarm_count](sdk_server_handle s, int* count) {
                note("probe");
                return unread(s, count);
            };
        hooks.sdk_server_login = [&](const _SERVER_LOGIN_PARAM*, sdk_server_handle* out, char*,
                                     int) {
            note("login");
            *out = reinterpret_cast<sdk_server_handle>(sdk_double().fake_address());
            return SDK_OK;
        };
        int sent = 0, answered = 0;
        qv::app::BindWatch watch;
        watch.sending = [&] {
            note("send");
            return ++sent != c.give_up_at_sending;
        };
        watch.answered = [&] {
            note("answer");
            return ++answered != c.give_up_at_answer;
        };
        watch.restoring = [&] { note("restore"); };
        int id = 0;
        EXPECT_EQ(qv::app::bind_on_session(&app_->session(), nullptr, "NEWCAMERA0001", "key", &id,
                                           &watch),
                  c.result);
        EXPECT_EQ(events, c.events);
    }
}

// Without the session object (a screen given its handle) a call is made once.
TEST_F(BindingCallsTest, WithoutTheSessionObjectTheCallIsMadeOnce) {
    sdk_double().clear_calls();
    script(Platform::ForgotTheSession);
    EXPECT_EQ(qv::app::unbind_on_session(nullptr, lost_, 3), SDK_ERR_UNBIND);
    EXPECT_EQ(sdk_double().count("sdk_server_login"), 0);
    EXPECT_EQ(sdk_double().count("sdk_server_unbind_device"), 1);
}

}  // namespace
