// Sign-in against the simulated platform through the real SDK: the whole
// sequence reaches the device tree, and the password change goes through
// the session's generic request.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>

#include "app/shell/login/QVLoginSequence.h"
#include "app/shell/password/QVPasswordModidyController.h"
#include "sdk/sdk.h"
#include "sdk/support/sdk_platform.h"
#include "server/websvc_support/platform.h"
#include "tests/app/support/ui_wait.h"

namespace qv::app {
namespace {

// The real SDK in this process: no SDK double, so no screen fixture; the
// sequence only needs the UI thread's event loop turning.
class LoginEndToEnd : public ::testing::Test {
protected:
    bool wait_until(const std::function<bool()>& pred, int timeout_ms = 30000) {
        return qv::test::ui_wait_until(pred, timeout_ms);
    }
    void SetUp() override {
        ASSERT_EQ(sdk_init(), SDK_OK);
        ASSERT_TRUE(peer_->started()) << peer_->error();
        const std::string devices =
            sdk_test::device_json(11, "SN0011", "2015-08-20T10:10:00", "1:Door") + ", " +
            sdk_test::device_json(12, "SN0012", "2015-08-20T10:10:00", "1:Yard");
        const std::string groups = sdk_test::group_json(3, 0, "Shop", "11, 12");
        ASSERT_EQ(peer_->control("fixture " + sdk_test::account_json(groups, devices)), "ok");

        session_.serverStr = [] { return QString("127.0.0.1"); };
        session_.platformPort = [this] { return peer_->port(); };
        session_.clientModel = [] { return QString("desktop"); };
        session_.clientVersion = [] { return QString("1.0"); };
        session_.server = [this] { return server_.load(); };
        session_.tree = [this] { return tree_.load(); };
        session_.rights = [this] { return rights_.load(); };
        session_.handOver = [this](const QVSession::Handover& h) {
            sdk_node_handle root = nullptr;
            sdk_tree_get_root(handle_of(h.tree), &root);
            int n = 0;
            sdk_node_get_child_count(root, &n);
            rootChildren_ = n;
            tree_ = h.tree;
            rights_ = h.rights;
            server_ = h.server;
        };
        session_.storeAccount = [](const QString&, const QString&, bool) {};
        session_.startTraffic = [] {};
    }
    void TearDown() override {
        // The tree the sequence took holds the session's devices; it goes
        // with the test's session.
        sequence_.reset();
        tree_.store(nullptr);
        if (server_) sdk_server_logout(server_);
    }

    std::unique_ptr<websvc_test::platform> peer_ = std::make_unique<websvc_test::platform>();
    QVLoginSession session_;
    std::unique_ptr<QVLoginSequence> sequence_;
    std::atomic<sdk_server_handle> server_{nullptr};
    std::atomic<QVTreePtr> tree_{nullptr};
    std::atomic<qint64> rights_{0};
    std::atomic<int> rootChildren_{-1};
};

TEST_F(LoginEndToEnd, SignInReachesTheTreeAndThePasswordChanges) {
    sequence_ = std::make_unique<QVLoginSequence>(session_);
    QStringList failures;
    bool succeeded = false;
    QObject::connect(sequence_.get(), &QVLoginSequence::failed,
                     [&](const QString& t) { failures << t; });
    QObject::connect(sequence_.get(), &QVLoginSequence::succeeded,
                     [&](qint64) { succeeded = true; });
    sequence_->login("demo", "secret", true);
    ASSERT_TRUE(wait_until([&] { return succeeded || !failures.isEmpty(); }));
    ASSERT_TRUE(succeeded) << failures.join(",").toStdString();
    EXPECT_EQ(sequence_->actorPower(), 1023);
    EXPECT_GE(rootChildren_.load(), 1);
    ASSERT_NE(sequence_->tree(), nullptr);
    sdk_node_handle found = nullptr;
    EXPECT_EQ(sdk_tree_find_by_sn(handle_of(sequence_->tree()), "SN0012", &found), SDK_OK);
    EXPECT_NE(found, nullptr);

    // The old password must match; markup in the new one travels escaped
    // and arrives as typed.
    EXPECT_FALSE(QVPasswordModidyController::isModifyPassword(server_, "wrong", "abc"));
    EXPECT_TRUE(QVPasswordModidyController::isModifyPassword(server_, "secret", "n3w<&>"));
    bool sawEscaped = false;
    for (const auto& r : peer_->requests())
        if (r.op == "ModifyPassword" && r.body().find("n3w&lt;&amp;&gt;") != std::string::npos)
            sawEscaped = true;
    EXPECT_TRUE(sawEscaped);
    EXPECT_TRUE(QVPasswordModidyController::isModifyPassword(server_, "n3w<&>", "secret"));
}

}  // namespace
}  // namespace qv::app
