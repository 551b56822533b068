// The application delegate: first and second start, the node collections
// from a scripted tree, the re-login, the shade from a background thread, the
// push-token upload and the life-cycle calls to the top screen.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <thread>

#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/plist.h"
#include "app/platform/remote_notifications.h"
#include "app/platform/user_defaults.h"
#include "app/shell/core/AppInfomationManager.h"
#include "app/shell/core/QVAppDelegate.h"
#include "tests/app/support/screen_fixture.h"

namespace {

using qv::test::sdk_double;
using qv::test::TreeNode;

// Each test builds its own delegate through launch, so every case starts from the fixture's fresh
// SDK double and files rather than from state an earlier test left behind.
class Delegate : public qv::test::ScreenFixture {
protected:
    // The delegate is released before the base fixture's teardown. The window, with the navigation
    // parented to it, is only destroyed later, when the fixture object itself goes.
    void TearDown() override {
        delegate_.reset();
        ScreenFixture::TearDown();
    }
    // Each call replaces the delegate and window. The navigation returned by didFinishLaunching is
    // reparented into a new 480x800 window, which owns and deletes it from then on. It is shown so
    // that visibility checks on the delegate's views have a real shown parent.
    QVAppDelegate& launch() {
        delegate_ = std::make_unique<QVAppDelegate>();
        auto* nav = delegate_->didFinishLaunching();
        window_.reset(new QWidget);
        nav->setParent(window_.get());
        window_->resize(480, 800);
        nav->resize(480, 800);
        window_->show();
        return *delegate_;
    }
    std::unique_ptr<QVAppDelegate> delegate_;
    std::unique_ptr<QWidget> window_;
};

TEST_F(Delegate, FirstStartMakesFilesAndDefaults) {
    qv::plat::AppConfig::update({{"ZORServiceUrl", "203.0.113.5"}});
    QVAppDelegate& d = launch();
    const auto setting = qv::plat::read_plist(qv::plat::document_plist("settingfile"));
    ASSERT_TRUE(setting.has_value());
    EXPECT_EQ(setting->toStringList(), QStringList{"203.0.113.5"});
    EXPECT_EQ(qv::plat::UserDefaults::standard().string("remoteRecordModeStatus"), "3");
    EXPECT_TRUE(QFileInfo(qv::plat::documents_dir() + "/snapshot.caf").size() > 0);
    EXPECT_TRUE(QFileInfo(qv::plat::local_video_dir()).isDir());
    EXPECT_EQ(d.serverStr(), "203.0.113.5");
    EXPECT_EQ(d.curUserFilePath(), qv::plat::documents_dir() + "/curuserfile.plist");
    EXPECT_EQ(sdk_double().count("sdk_init"), 1);
    EXPECT_EQ(d.Getmyserverid(), nullptr);
    EXPECT_EQ(d.navigationControllerLogin()->root()->objectName(), "QVLoginView");
}

// Both stored addresses come back in their stored order, and the stored "1" is not replaced by the
// default "3" that a first start writes.
TEST_F(Delegate, SecondStartKeepsTheStoredAddressesButUsesTheConfiguredOne) {
    qv::plat::AppConfig::update({{"ZORServiceUrl", "203.0.113.5"}});
    qv::plat::write_plist(qv::plat::document_plist("settingfile"),
                          QStringList{"203.0.113.5", "198.51.100.7"});
    qv::plat::UserDefaults::standard().set("remoteRecordModeStatus", "1");
    QVAppDelegate& d = launch();
    EXPECT_EQ(d.localSettingArray(), (QStringList{"203.0.113.5", "198.51.100.7"}));
    EXPECT_EQ(d.serverStr(), "203.0.113.5");
    EXPECT_EQ(qv::plat::UserDefaults::standard().string("remoteRecordModeStatus"), "1");
}

TEST_F(Delegate, ADamagedDefaultsFileKeepsItsReadableKeysAndACopyAtLaunch) {
    auto& defaults = qv::plat::UserDefaults::standard();
    defaults.set("PTZSpeed", 7);
    defaults.set("remoteRecordModeStatus", "1");
    // A crash cut the file inside its last value.
    QFile f(defaults.path());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();
    // "<string>" is 8 characters, so adding 9 keeps the value's single "1" and drops its closing
    // tag and everything after it.
    const QByteArray cut = whole.left(whole.indexOf("<string>1</string>") + 9);
    ASSERT_TRUE(f.resize(cut.size()));
    f.close();
    launch();
    // The key written before the cut is still read back. The cut key counts as missing, so launch
    // gives it the first-start default "3".
    EXPECT_EQ(defaults.value("PTZSpeed").toInt(), 7);
    EXPECT_EQ(defaults.string("remoteRecordModeStatus"), "3");
    const QFileInfo fi(defaults.path());
    // The damaged file is kept beside the original, named after it with a ".damaged-" suffix.
    // Exactly one such copy must exist, and its bytes must be the truncated content as it was
    // before launch rewrote the file.
    const QStringList kept =
        QDir(fi.absolutePath()).entryList({fi.fileName() + ".damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile copy(fi.absolutePath() + "/" + kept[0]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), cut);
}

// The scripted tree has root (0) holding group A (5), which holds D1 (11, serial SN1), and root
// also holds D2 (12, no serial). Breadth-first order therefore lists D2, at depth 1, before D1, at
// depth 2.
TEST_F(Delegate, NodeCollectionsAreBreadthFirstAndKeyedAsTheScreensExpect) {
    sdk_double().set_tree(
        TreeNode::group(0, "root",
                        {TreeNode::group(5, "A", {TreeNode::device(11, "D1", "SN1")}),
                         TreeNode::device(12, "D2", "")}));
    QVAppDelegate& d = launch();
    // Any non-null handle.
    d.SetTreeHandle(QVTree::adopt(reinterpret_cast<sdk_tree_handle>(d.shadeView())));
    d.SaveAllGroupOrDevice();
    auto names = [](const QList<QVObjNodePtr>& l) {
        QStringList out;
        for (const auto& n : l) out << n->nodeName();
        return out;
    };
    EXPECT_EQ(names(d.AllGroup()), (QStringList{"root", "A"}));
    EXPECT_EQ(names(d.AllDevice()), (QStringList{"D2", "D1"}));
    const QMap<QString, QString> expected{{"12", "0"}, {"11", "1"}};
    // Each device id maps to its position in AllDevice as text: D2 is "12" at "0" and D1 is "11"
    // at "1".
    EXPECT_EQ(d.DictCurDevAtindex(), expected);
    EXPECT_EQ(d.groupData().keys().size(), 2);
    EXPECT_EQ(d.groupData().value("5")->nodeName(), "A");
    EXPECT_EQ(d.deviceData().value("SN1")->nodeName(), "D1");
    EXPECT_EQ(d.deviceData().value("12")->nodeName(), "D2");  // no serial number: its id
    // Four entries: the two groups and the two devices together.
    EXPECT_EQ(d.AllgroupAnddevData().size(), 4);

    // After the expand list is built, A is the first of its two top entries, at level 1, carrying
    // its one device.
    d.myexpandViewArrayEx();
    const auto top = d.expandViewArray();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]->nodeName(), "A");
    EXPECT_EQ(top[0]->getNodeLeve(), 1);
    EXPECT_EQ(top[0]->Devices().size(), 1);

    // A rebuild from a background thread while the UI reads snapshots.
    std::thread rebuild([&] {
        for (int i = 0; i < 20; ++i) d.SaveAllGroupOrDevice();
    });
    for (int i = 0; i < 200; ++i) EXPECT_EQ(d.AllDevice().size(), 2);
    rebuild.join();
}

// The reconnect must log the old session out before the new login, and it must use the port from
// the configuration. The old handle is just some non-null pointer taken from the shade view.
TEST_F(Delegate, ReconnectLogsOutFirstAndSignsInWithTheConfiguredPort) {
    qv::plat::AppConfig::update({{"ZORServicePort", 18080}});
    QVAppDelegate& d = launch();
    d.setLoginUserName("demo");
    d.setLoginPass("secret");
    auto* old = reinterpret_cast<sdk_server_handle>(d.shadeView());
    d.Setmyserverid(old);
    bool ok = false;
    // Keeps only the platform calls: names with the "sdk_server_" prefix (rfind at position 0
    // tests the prefix) and sdk_tree_get, in the order the double recorded them.
    const auto platformCalls = [] {
        std::vector<std::string> order;
        for (const auto& c : sdk_double().calls())
            if (c.name.rfind("sdk_server_", 0) == 0 || c.name == "sdk_tree_get")
                order.push_back(c.name);
        return order;
    };
    // The new session asks what the first sign-in asks before its tree is
    // read: the relay services too when the account uses them (the tree
    // gives the cameras behind the relay their relay from them), and its
    // user record replaces the one the old session took with it.
    const struct {
        int relay;  // the account's UseTransferService
        std::vector<std::string> order;
    } accounts[] = {
        {1,
         {"sdk_server_logout", "sdk_server_login", "sdk_server_get_group_list",
          "sdk_server_get_time", "sdk_server_get_user_info", "sdk_server_get_transfer_info",
          "sdk_tree_get"}},
        {0,
         {"sdk_server_logout", "sdk_server_login", "sdk_server_get_group_list",
          "sdk_server_get_time", "sdk_server_get_user_info", "sdk_tree_get"}},
    };
    for (const auto& a : accounts) {
        SCOPED_TRACE(a.relay);
        // The same reconnect is run once with the account using the relay and once without.
        // sdk_server_get_transfer_info must appear only in the first case, between the user info
        // and the tree.
        sdk_double().user_info().UseTransferService = a.relay;
        sdk_double().clear_calls();
        // The reconnect runs on a worker thread, joined at once, since it is used off the UI
        // thread. Its result is read back through ok.
        std::thread([&] { ok = d.reconnectToServer(); }).join();
        EXPECT_TRUE(ok);
        EXPECT_EQ(platformCalls(), a.order);
    }
    // A failed relay request is what it is at the first sign-in: the new
    // session goes on without it.
    sdk_double().user_info().UseTransferService = 1;
    // Any non-OK code from the relay request; the reconnect must still succeed.
    sdk_double().hooks.sdk_server_get_transfer_info = [](sdk_server_handle) { return 0x700005; };
    std::thread([&] { ok = d.reconnectToServer(); }).join();
    EXPECT_TRUE(ok);
    sdk_double().hooks.sdk_server_get_transfer_info = nullptr;
    // args[0] is the double's text of the login parameters. It must carry the configured port, the
    // stored user, the client type and model, and a keep value of 60.
    const std::string login = sdk_double().last("sdk_server_login")->args[0];
    EXPECT_NE(login.find("port=18080"), std::string::npos) << login;
    EXPECT_NE(login.find("user=demo type=ios model=iphone5"), std::string::npos) << login;
    EXPECT_NE(login.find("keep=60"), std::string::npos) << login;
    EXPECT_NE(d.Getmyserverid(), nullptr);
    EXPECT_NE(d.Getmyserverid(), old);
    EXPECT_NE(d.GetTreeHandle(), nullptr);

    // A failed group list or a refused login keeps the session's state as
    // it was (the menu with it): the handle in place, the tree and its
    // collections. The half-made session is ended.
    const QVTreePtr tree = d.GetTreeHandle();
    const sdk_server_handle kept = d.Getmyserverid();
    // With the group list failing after a successful login, two logouts are expected and the
    // handle and tree must stay as they were.
    sdk_double().hooks.sdk_server_get_group_list = [](sdk_server_handle) { return 0x700005; };
    sdk_double().clear_calls();
    std::thread([&] { ok = d.reconnectToServer(); }).join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(d.Getmyserverid(), kept);
    EXPECT_EQ(d.GetTreeHandle(), tree);
    EXPECT_EQ(sdk_double().count("sdk_server_logout"), 2);  // the old one, the half-made one
    // A refused login that hands back no handle must also leave the previous handle in place, with
    // the delegate still reporting a session.
    sdk_double().hooks.sdk_server_login = [](const _SERVER_LOGIN_PARAM*, sdk_server_handle* out,
                                             char*, int) {
        *out = nullptr;
        return SDK_ERR_LOGIN_REFUSED;
    };
    std::thread([&] { ok = d.reconnectToServer(); }).join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(d.Getmyserverid(), kept);
    EXPECT_TRUE(d.hasSession());
}

TEST_F(Delegate, ReconnectEndsASessionThatAnswersWithATextAndReleasesTheOldTree) {
    sdk_double().set_tree(TreeNode::group(0, "root", {TreeNode::device(1, "cam", "SN1")}));
    QVAppDelegate& d = launch();
    d.setLoginUserName("demo");
    d.setLoginPass("secret");
    sdk_tree_handle old_tree = nullptr;
    // The double's scripted tree, adopted as the session's tree so that a reconnect has an old
    // tree to replace.
    sdk_tree_get(nullptr, &old_tree);
    d.SetTreeHandle(QVTree::adopt(old_tree));
    d.SaveAllGroupOrDevice();
    QList<QVObjNodePtr> shown = d.AllDevice();  // what a screen's rows hold
    bool ok = false;
    std::thread([&] { ok = d.reconnectToServer(); }).join();
    ASSERT_TRUE(ok);
    ASSERT_NE(handle_of(d.GetTreeHandle()), old_tree);
    EXPECT_EQ(d.AllDevice().size(), 1);
    // The old tree stays while a wrapper of one of its nodes is held, and
    // goes with the last one.
    EXPECT_EQ(sdk_double().count("sdk_tree_release"), 0);
    // Dropping the last held node wrapper is what releases the old tree: exactly once, and on the
    // handle that was adopted above.
    shown.clear();
    const auto released = sdk_double().last("sdk_tree_release");
    ASSERT_TRUE(released);
    EXPECT_EQ(sdk_double().count("sdk_tree_release"), 1);
    EXPECT_EQ(released->args[0], qv::test::arg_text(static_cast<const void*>(old_tree)));

    sdk_double().clear_calls();
    // The login hands back handle 0x1400 together with a message and code 14. The reconnect must
    // treat that as a failure, keep the old state and log 0x1400 out as the last of two logouts.
    sdk_double().hooks.sdk_server_login = [](const _SERVER_LOGIN_PARAM*, sdk_server_handle* out,
                                             char* text, int size) {
        *out = reinterpret_cast<sdk_server_handle>(0x1400);
        std::strncpy(text, "账号即将到期", size - 1);
        return 14;
    };
    const sdk_server_handle kept = d.Getmyserverid();
    std::thread([&] { ok = d.reconnectToServer(); }).join();
    EXPECT_FALSE(ok);
    // The session's state stays as it was; the one that answered 14 is not
    // taken.
    EXPECT_EQ(d.Getmyserverid(), kept);
    EXPECT_EQ(d.AllDevice().size(), 1);
    // Both the running session and the one that answered 14 are ended.
    EXPECT_EQ(sdk_double().count("sdk_server_logout"), 2);
    const auto last = sdk_double().last("sdk_server_logout");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->args[0], qv::test::arg_text(reinterpret_cast<const void*>(0x1400)));
}

// Shade and toast calls made from a worker thread must appear on the UI thread. wait_until lets
// queued work run until each change is visible. Removing the hold from another thread hides the
// shade and clears its label.
TEST_F(Delegate, ShadeAndMessagesFromABackgroundThreadReachTheUiThread) {
    QVAppDelegate& d = launch();
    std::shared_ptr<qv::plat::BusyHold> hold;
    std::thread([&] {
        hold = d.SetMyShadeView("正在刷新");
        d.ShowPostAlertMessage("刷新完成");
    }).join();
    ASSERT_TRUE(wait_until([&] { return d.shadeView()->isVisible(); }));
    ASSERT_TRUE(wait_until([&] { return d.shadeView()->label() == "正在刷新"; }));
    ASSERT_TRUE(wait_until([&] { return !find_all<QWidget>("toast").isEmpty(); }));
    std::thread([&] { d.RemoveMyShadeView(hold); }).join();
    ASSERT_TRUE(wait_until([&] { return !d.shadeView()->isVisible(); }));
    EXPECT_EQ(d.shadeView()->label(), "");
}

// With no server handle the upload is skipped entirely. Once a handle is set, the hook records
// each field of the request so the test can check it.
TEST_F(Delegate, PushTokenKeyIsTheUpperHexDigestAndNeedsASession) {
    qv::plat::AppConfig::update(
        {{"PushGatewayServiceUrl", "push.example"}, {"PushGatewayServicePort", 8090}});
    QVAppDelegate& d = launch();
    d.setDeviceToken("tok");
    struct Seen {
        std::string host, user, key, sound, timestamp;
        int port = 0, status = -1, device_type = 0;
    } seen;
    sdk_double().hooks.sdk_server_save_token = [&](sdk_server_handle, const _SAVE_TOKEN_PARAM* p) {
        seen = {p->host,      p->username, p->key,    p->sound,
                p->timestamp, p->port,     p->status, p->deviceType};
        return 0;
    };
    d.HandleSaveToken({"alice", "1", "bell", "1"});
    EXPECT_EQ(sdk_double().count("sdk_server_save_token"), 0);  // no session yet
    d.Setmyserverid(reinterpret_cast<sdk_server_handle>(d.shadeView()));
    d.HandleSaveToken({"alice", "1", "bell", "1"});
    ASSERT_EQ(sdk_double().count("sdk_server_save_token"), 1);
    // The expected key is rebuilt from the same pieces, with the timestamp the hook saw. It is
    // then MD5-hashed and written as upper-case hex, which must equal the key that was sent.
    const QString plain = QString("alicetok11%1pexrud").arg(QString::fromStdString(seen.timestamp));
    const QByteArray expected =
        QCryptographicHash::hash(plain.toUtf8(), QCryptographicHash::Md5).toHex().toUpper();
    EXPECT_EQ(seen.key, expected.toStdString());
    EXPECT_EQ(seen.host, "push.example");
    EXPECT_EQ(seen.port, 8090);
    EXPECT_EQ(seen.status, 1);
    EXPECT_EQ(seen.device_type, 7);
    // The sound name gets ".mp3" appended, and the device type sent is fixed at 7.
    EXPECT_EQ(seen.sound, "bell.mp3");
    d.HandleSaveToken({"alice", "0", "bell", "1"});
    EXPECT_EQ(seen.status, 0);  // not received: status 0
}

// Counts each life-cycle callback, so the test can see which ones the delegate forwarded to the
// top screen.
class PlayerLike : public qv::plat::Screen, public QVLifecycleHandler {
public:
    int resigned = 0, backgrounded = 0, foregrounded = 0;
    void applicationWillResignActive() override { ++resigned; }
    void applicationDidEnterBackground() override { ++backgrounded; }
    void applicationWillEnterForeground() override { ++foregrounded; }
};

TEST_F(Delegate, LifeCycleReachesTheTopScreenAndTheTrafficHooks) {
    int rebases = 0, starts = 0, stops = 0;
    // Hook order: an unused first entry, then the rebase, start and stop counters.
    QVAppDelegate::setTrafficHooks(
        {nullptr, [&] { ++rebases; }, [&] { ++starts; }, [&] { ++stops; }});
    QVAppDelegate& d = launch();
    const int rebases_at_launch = rebases;
    auto* player = new PlayerLike;
    d.navigationControllerLogin()->push(player);
    d.applicationWillResignActive();
    d.applicationDidEnterBackground();
    d.applicationWillEnterForeground();
    d.applicationDidBecomeActive();
    EXPECT_EQ(player->resigned, 1);
    EXPECT_EQ(player->backgrounded, 1);
    EXPECT_EQ(player->foregrounded, 1);
    // Over one resign, background, foreground and active cycle: two stops, four rebases beyond
    // those made at launch, and one start.
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(rebases - rebases_at_launch, 4);
    EXPECT_EQ(starts, 1);  // not signed in: only because the top is not the login screen
    EXPECT_EQ(d.applicationIconBadgeNumber(), 0);
    QVAppDelegate::setTrafficHooks({});
}

TEST_F(Delegate, RemoteNotificationsReachTheAlarmHandling) {
    QVAppDelegate& d = launch();
    qv::plat::RemoteNotifications notes;
    QObject::connect(&notes, &qv::plat::RemoteNotifications::received, &d,
                     &QVAppDelegate::didReceiveRemoteNotification);
    QVariantMap got;
    QObject::connect(&d, &QVAppDelegate::remoteNotificationReceived,
                     [&](const QVariantMap& p) { got = p; });
    // The signals connect on this thread, so delivery is direct and got is filled before inject
    // returns.
    notes.inject({{"sn", "QVDEMO0000001"}, {"channel", 1}});
    EXPECT_EQ(got.value("sn").toString(), "QVDEMO0000001");
}

TEST_F(Delegate, DeleteAllSettingFilesRemovesOnlyPlists) {
    QVAppDelegate& d = launch();
    qv::plat::write_plist(d.curUserFilePath(), QVariantList{});
    // Only the plist settings files are removed; the sound file made at first start stays.
    d.DeleteAllsettingFile();
    EXPECT_FALSE(QFileInfo::exists(d.curUserFilePath()));
    EXPECT_FALSE(QFileInfo::exists(d.LocalSettingFilePath()));
    EXPECT_TRUE(QFileInfo::exists(qv::plat::documents_dir() + "/snapshot.caf"));
}

}  // namespace
