// The patrol and counting client through the real SDK against the simulated
// platform: every operation of the screens, with the data they show.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstdlib>
#include <optional>

#include "app/platform/remote_image.h"
#include "app/records/patrol/QVShopPatrol.h"
#include "app/shell/core/QVSession.h"
#include "sdk/sdk.h"
#include "sdk/support/server_login.h"
#include "server/websvc_settings.h"
#include "server/websvc_support/platform.h"

namespace {

class ShopPatrolPlatformTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(sdk_init(), 0); }

    void SetUp() override {
        ASSERT_TRUE(platform.started()) << platform.error();
        // Logs in against the simulated platform's own port; each test gets a fresh platform and
        // session, so records saved in one test are not seen by another.
        sdk_test::login_param login(platform.port());
        ASSERT_EQ(sdk_server_login(&login.p, &server, nullptr, 0), 0);
    }
    void TearDown() override {
        // When login failed the handle stays null, so logout is only called for a session that was
        // actually opened.
        if (server) sdk_server_logout(server);
    }

    QVShopPatrol make() {
        // The handle is read through a lambda on every call, so the client always uses whichever
        // handle the fixture holds at that moment; no alert callback is given.
        return QVShopPatrol({[this] { return server; }, nullptr, websvc_service_namespace()});
    }

    websvc_test::platform platform;
    sdk_server_handle server = nullptr;
};

TEST_F(ShopPatrolPlatformTest, ItemsCanBeAddedAndRemovedByTheirIds) {
    auto patrol = make();
    // Both permission checks rely on the simulated platform granting shop rounds and counting to
    // the demo account.
    EXPECT_TRUE(patrol.checkForShopRound());
    EXPECT_TRUE(patrol.isPowerOfPedestrianCounting());
    const auto before = patrol.patroItems();
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->isEmpty());

    QString added;
    // The name mixes markup characters with non-ASCII text, so the round trip shows it is neither
    // escaped twice nor lost; a completion of "0" means the add succeeded.
    patrol.addPatrolItemsByName(QStringLiteral("<门口&>"), [&](const QString& t) { added = t; });
    EXPECT_EQ(added, "0");
    const auto with = patrol.patroItems();
    ASSERT_TRUE(with && with->contains(QStringLiteral("<门口&>")));

    QString removed;
    // Removal takes the item's id, looked up from the name-to-id map, rather than the name itself.
    patrol.removePatrolItemsByName(with->value(QStringLiteral("<门口&>")),
                                   [&](const QString& t) { removed = t; });
    EXPECT_EQ(removed, "0");
    // Comparing the whole optional maps checks that the list is back to exactly what it was before
    // the add.
    EXPECT_EQ(patrol.patroItems(), before);
}

TEST_F(ShopPatrolPlatformTest, ACapturedRecordIsInTheHistoryAndTheCounts) {
    auto patrol = make();
    const auto items = patrol.patroItems();
    ASSERT_TRUE(items && items->contains(QStringLiteral("卫生")));
    const QString id = items->value(QStringLiteral("卫生"));
    // The picture is only a JPEG start and end marker pair; the query window below covers just
    // this one day, so the one saved record is the only row.
    ASSERT_TRUE(patrol.savedPatrolRecord("G1", QStringLiteral("收银台"), id, "2001-01-20T08:00:00",
                                         QByteArray("\xff\xd8\xff\xd9", 4)));

    const auto page =
        patrol.getDetailPatrolInfo("2001-01-20T00:00:00", "2001-01-20T23:59:59", "", 1);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 1);
    // Rows are positional: column 2 is the device name, 3 the picture address, 4 the item names
    // and 5 the time, which may carry extra precision, hence the prefix check.
    ASSERT_GE(page->at(0).size(), 6);
    EXPECT_EQ(page->at(0).at(2), QStringLiteral("收银台"));
    EXPECT_EQ(page->at(0).at(4), QStringLiteral("卫生"));
    EXPECT_TRUE(page->at(0).at(5).startsWith("2001-01-20T08:00:00"));

    const auto counts =
        patrol.patrolAnalyticItems("2001-01-20T00:00:00", "2001-01-20T23:59:59", "");
    ASSERT_TRUE(counts);
    // One record naming one item gives a largest per-item count of 1.
    EXPECT_EQ(QVShopPatrol::maxPatrolItemCountByPatrolAnalyticItems(counts), 1);
}

// A captured record's picture is served back from its record's address.
TEST_F(ShopPatrolPlatformTest, ACapturedRecordsPictureLoadsFromItsAddress) {
    auto patrol = make();
    const auto items = patrol.patroItems();
    ASSERT_TRUE(items && items->contains(QStringLiteral("卫生")));
    // A solid-colour image is encoded so the loaded picture can be checked by size and by its
    // colour alone.
    QImage captured(64, 48, QImage::Format_RGB32);
    captured.fill(QColor(20, 200, 40));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(captured.save(&buffer, "JPEG", 90));
    ASSERT_TRUE(patrol.savedPatrolRecord("G1", QStringLiteral("收银台"),
                                         items->value(QStringLiteral("卫生")),
                                         "2001-01-21T08:00:00", jpeg));
    const auto page =
        patrol.getDetailPatrolInfo("2001-01-21T00:00:00", "2001-01-21T23:59:59", "", 1);
    ASSERT_TRUE(page && page->size() == 1);
    const QString address = page->at(0).at(3);
    EXPECT_TRUE(address.startsWith(
        QStringLiteral("http://127.0.0.1:%1/pictures/patrol-").arg(platform.port())))
        << address.toStdString();

    // Clearing the cache makes the load go to the platform instead of reusing an earlier image; it
    // is cleared again at the end so later tests start empty.
    qv::plat::clear_remote_image_cache();
    std::optional<QImage> got;
    QObject receiver;
    qv::plat::load_remote_image(address, &receiver, [&](const QImage& i) { got = i; });
    QElapsedTimer waited;
    waited.start();
    // Loading completes through Qt events, so the loop pumps them in 20 ms slices for up to 20
    // seconds until the callback fills the image.
    while (!got && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->size(), QSize(64, 48));
    const QColor c = got->pixelColor(32, 24);
    // JPEG is lossy, so the centre pixel is compared by its summed channel distance from (20, 200,
    // 40) rather than exactly.
    EXPECT_LT(std::abs(c.green() - 200) + std::abs(c.red() - 20) + std::abs(c.blue() - 40), 30);
    qv::plat::clear_remote_image_cache();
}

TEST_F(ShopPatrolPlatformTest, CountingGivesOneDayCountPerDayAcrossMonths) {
    auto patrol = make();
    // The range crosses a month end: 28 to 30 November plus 1 to 3 December gives 6 rows, with 1
    // December at index 3.
    const auto days = patrol.pedestrianCountings("2026-11-28T00:00:00", "2026-12-03T23:59:59", "");
    ASSERT_TRUE(days);
    ASSERT_EQ(days->size(), 6);
    EXPECT_TRUE(days->at(0).at(0).startsWith("2026-11-28"));
    EXPECT_TRUE(days->at(3).at(0).startsWith("2026-12-01"));
    EXPECT_GT(days->at(0).at(1).toInt(), 0);
}

// The platform answers a request as from a session it no longer knows: the
// client signs in again once, through the application's session object, and
// sends the request again on the new session.
TEST_F(ShopPatrolPlatformTest, ARequestRefusedAsSignedOutIsSentAgainAfterOneNewSignIn) {
    QVSession session;
    session.setServerStr("127.0.0.1");
    const uint16_t port = platform.port();
    // The login target supplies the port and version string the session uses when it has to sign
    // in again.
    session.setLoginTarget([port] { return QVSession::LoginTarget{port, "1.0"}; });
    sdk_test::login_param login(port);
    sdk_server_handle signedIn = nullptr;
    ASSERT_EQ(sdk_server_login(&login.p, &signedIn, nullptr, 0), 0);
    ASSERT_EQ(sdk_server_get_group_list(signedIn), 0);
    sdk_tree_handle tree = nullptr;
    ASSERT_EQ(sdk_tree_get(signedIn, &tree), 0);
    // The session adopts the manually opened handle, its group tree and the credentials, so it can
    // sign in again on its own.
    session.adopt({signedIn, QVTree::adopt(tree), nullptr, 0, "demo", "secret"});
    // The fourth argument gives the client the session to sign in again through, and the handle
    // getter reads the session each time, so it picks up the replacement handle.
    QVShopPatrol patrol({[&] { return session.server(); }, nullptr, websvc_service_namespace(),
                         [&] { return &session; }});
    // Counts the sign-in requests the platform has recorded so far.
    auto logins = [this] {
        int n = 0;
        for (const auto& r : platform.requests()) n += r.op == "AuthenticateV2";
        return n;
    };
    const int before = logins();
    // The platform answers GetPatrolTypes with a signed-out fault; the test expects this to affect
    // only the first such request.
    ASSERT_EQ(platform.control("script GetPatrolTypes fault Not signed in"), "ok");
    const auto items = patrol.patroItems();
    ASSERT_TRUE(items);
    EXPECT_FALSE(items->isEmpty());
    EXPECT_EQ(logins() - before, 1);
    EXPECT_NE(session.server(), signedIn);
    // The next request goes on the new session without another sign-in.
    EXPECT_TRUE(patrol.patroItems());
    EXPECT_EQ(logins() - before, 1);
    // Ending the session hands back its current handle, which the test logs out itself; the
    // fixture's own handle is logged out in TearDown.
    const QVSession::Handover was = session.end();
    sdk_server_logout(was.server);
}

}  // namespace
