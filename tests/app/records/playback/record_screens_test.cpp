// The record screens with the SDK double: the record list, the tree rows,
// the search form, the channel sheet, the result list and the playback view.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <cstring>
#include <mutex>

#include "app/live/player/PaintingView.h"
#include "app/platform/background.h"
#include "app/platform/user_defaults.h"
#include "app/records/playback/QVRecordDeviceListViewController.h"
#include "app/records/playback/QVRecordListViewController.h"
#include "app/records/playback/QVRecordPlayView.h"
#include "app/records/playback/QVRemoteRecordListViewController.h"
#include "app/records/playback/QVSelectedRecordDateView.h"
#include "tests/app/support/screen_fixture.h"

namespace qv::app {
namespace {

using namespace std::chrono_literals;
using qv::test::sdk_double;
using qv::test::TreeNode;

// Screens run against the SDK double, with a temporary folder that stands for the local
// recordings.
class RecordScreens : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // The stored mode is cleared so that each form opens with the recorder off, even after a
        // test that stored "7".
        qv::plat::UserDefaults::standard().remove(k_record_mode_default);
        // The sound output writes into a file (read by the playback test).
        setenv("SDL_AUDIODRIVER", "disk", 1);
        // The sound output's driver settings are set here, in SetUp, before any player in the test
        // starts sound.
        setenv("SDL_DISKAUDIOFILE", sound_file().toUtf8().constData(), 1);
    }
    static QString sound_file() { return QDir::tempPath() + "/qv_record_screens_sound.raw"; }

    // root: group "B组" (with a sub-group and two devices), devices "abc"
    // (online), "Abd" (online), "北京" (online), "zoo" (offline), group
    // "a组", and a four-channel recorder.
    std::vector<QVNodeRef> top_nodes() {
        // The third argument false marks "z-cam" and "zoo" offline; the recorder's channels are
        // numbered 3, 1 and 2, which is not their tree order.
        sdk_double().set_tree(TreeNode::group(
            0, "root",
            {TreeNode::group(10, "B组",
                             {TreeNode::device(11, "z-cam", "SN0000000011", false),
                              TreeNode::group(12, "子组", {TreeNode::device(13, "c", "SN13")}),
                              TreeNode::device(14, "a-cam", "SN0000000014")}),
             TreeNode::device(1, "北京", "SN0000000001"), TreeNode::device(2, "zoo", "SN02", false),
             TreeNode::device(3, "Abd", "SN0000000003"), TreeNode::device(4, "abc", "SN04"),
             TreeNode::group(20, "a组"),
             TreeNode::multi_device(
                 5, "NVR", "SN05",
                 {TreeNode::channel(51, "门口", 3), TreeNode::channel(52, "后门", 1),
                  TreeNode::channel(53, "仓库", 2)})}));
        // Wraps the root's direct children in tree order, so top[0] is "B组", top[4] is "abc" and
        // top[6] is the recorder.
        sdk_node_handle root = sdk_double().node_handle(sdk_double().root());
        std::vector<QVNodeRef> out;
        int n = 0;
        sdk_node_get_child_count(root, &n);
        for (int i = 0; i < n; ++i) {
            sdk_node_handle c = nullptr;
            sdk_node_get_child_at(root, i, &c);
            out.push_back({nullptr, c});
        }
        return out;
    }
    // The texts are trimmed so that any padding around row text does not affect the comparisons.
    static QStringList texts(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text().trimmed();
        return out;
    }
    void touch(const QString& name) {
        QFile f(videos_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // 删除 on the local list, answered 确定.
    bool deleteConfirmed() {
        // The steps run in order and the && stops at the first failing one: the button, the alert
        // with its question, button 1 to confirm, and then the alert gone.
        return click("btnDeleteLocal") &&
               wait_until([&] { return text("alert_message") == "是否删除该录像?"; }) &&
               click("alert_button_1") &&
               wait_until([&] { return find<QWidget>("alert") == nullptr; });
    }

    // The temporary folder is removed along with the fixture after each test.
    QTemporaryDir videos_;
};

// Three recordings and one .jpg; the list must show only the .qvv files, newest first.
TEST_F(RecordScreens, LocalRecordingsNewestFirstAndDeleteKeepsTheOrder) {
    touch("20260301083000.qvv");
    touch("20260302083000.qvv");
    touch("20260303083000.qvv");
    touch("20260304083000.jpg");
    auto* screen = new QVRecordListViewController;
    screen->localVideoPath = videos_.path();
    show(screen);
    auto* table = find<QListWidget>("localRecordTableView");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(texts(table),
              QStringList({"20260303083000.qvv", "20260302083000.qvv", "20260301083000.qvv"}));
    // Row 1 is the middle recording, "20260302083000.qvv".
    table->setCurrentRow(1);
    ASSERT_TRUE(deleteConfirmed());
    EXPECT_EQ(texts(table), QStringList({"20260303083000.qvv", "20260301083000.qvv"}));
    EXPECT_FALSE(QFile::exists(videos_.filePath("20260302083000.qvv")));
    // The row that took the deleted one's place is selected; after the last
    // row, the one that is now last.
    EXPECT_EQ(table->currentRow(), 1);
    // Row 1 is now the last row; deleting it leaves one row, and the selection moves to row 0.
    ASSERT_TRUE(deleteConfirmed());
    EXPECT_EQ(texts(table), QStringList({"20260303083000.qvv"}));
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_TRUE(table->currentItem()->isSelected());
}

TEST_F(RecordScreens, ARowChosenWithoutANavigationMakesNoPlayer) {
    // A player made with nowhere to go would be leaked, playing, for good.
    touch("20260301083000.qvv");
    // The screen is shown directly rather than through show(), so it has no navigation controller.
    auto screen = std::make_unique<QVRecordListViewController>();
    screen->localVideoPath = videos_.path();
    screen->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->navigationController(), nullptr);
    screen->selectLocalRow(0);
    QCoreApplication::processEvents();
    int players = 0;
    // Counts every QVRecordPlayView in the application; a player made for the row would show up
    // here.
    for (QWidget* w : QApplication::allWidgets())
        players += qobject_cast<QVRecordPlayView*>(w) != nullptr;
    EXPECT_EQ(players, 0);
}

TEST_F(RecordScreens, RemoteRowsNeedTheRightAndComeGroupsOnlineOfflineByName) {
    auto* screen = new QVRecordListViewController;
    screen->localVideoPath = videos_.path();
    // Each top node is wrapped as a level-1 entry, which is how the remote tree rows are fed.
    for (const QVNodeRef& n : top_nodes()) {
        auto w = std::make_shared<QVObjNode>();
        w->setNodeHandel(n);
        w->setNodeLevel(1);
        screen->expandViewArray.push_back(w);
    }
    // Without the value 4, choosing remote shows the rights toast and the local list stays
    // visible.
    screen->deviceActor = 0x3;  // without the value 4
    show(screen);
    ASSERT_TRUE(click("segRemote"));
    EXPECT_TRUE(wait_for_toast(QString::fromUtf8("没有权限")));
    EXPECT_TRUE(screen->findChild<QWidget*>("localRecordTableView")->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget*>("remoteNodeListTableView")->isVisible());

    screen->deviceActor = 0x4;
    ASSERT_TRUE(click("segRemote"));
    ASSERT_TRUE(screen->findChild<QWidget*>("remoteNodeListTableView")->isVisible());
    QStringList names;
    for (const RecordTreeRow* r : screen->remoteNodeList()) names << r->name;
    // Groups come first, then online devices by a name order that ignores case, so "abc" comes
    // before "Abd", and the offline "zoo" comes last.
    EXPECT_EQ(names, QStringList({"a组", "B组", "abc", "Abd", "NVR", "北京", "zoo"}));

    // A level-1 group unfolds in place; its sub-group opens a device list
    // with the group's children in tree order.
    screen->selectRemoteRow(1);
    names.clear();
    for (const RecordTreeRow* r : screen->remoteNodeList()) names << r->name;
    EXPECT_EQ(names.mid(0, 5), QStringList({"a组", "B组", "z-cam", "子组", "a-cam"}));
    // Row 3 is the sub-group; choosing it pushes a device list holding that one group.
    screen->selectRemoteRow(3);
    auto* list = qobject_cast<QVRecordDeviceListViewController*>(nav()->top());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->devArray().size(), 1u);
}

// The tree order is z-cam, 子组, a-cam; the next list must show the sub-group, then the online
// a-cam, then the offline z-cam.
TEST_F(RecordScreens, DeviceListPutsSubGroupsFirstThenOnlineThenOffline) {
    const auto top = top_nodes();
    auto* screen = new QVRecordDeviceListViewController;
    show(screen);
    screen->setDevArray({top[0]});
    screen->selectRow(0);  // the group "B组"
    auto* next = qobject_cast<QVRecordDeviceListViewController*>(nav()->top());
    ASSERT_NE(next, nullptr);
    auto* table = next->findChild<QListWidget*>("deviceListTableView");
    QStringList names = texts(table);
    ASSERT_EQ(names.size(), 3);
    // Only the start is compared, so the sub-group row may carry more text after its name.
    EXPECT_TRUE(names[0].startsWith(QString::fromUtf8("子组")));
    EXPECT_EQ(names[1], "a-cam");
    EXPECT_EQ(names[2], "z-cam");
}

TEST_F(RecordScreens, ChannelSheetInChannelOrderAndItsLastButtonOpensNothing) {
    const auto top = top_nodes();
    auto* screen = new QVRecordDeviceListViewController;
    show(screen);
    // top[6] is the recorder with three channels, so choosing it opens a sheet instead of a form.
    screen->setDevArray({top[6]});
    screen->selectRow(0);
    QStringList shown;
    for (int i = 0; i < 4; ++i) {
        auto* b = find<QPushButton>(QStringLiteral("sheet_button_%1").arg(i));
        ASSERT_NE(b, nullptr) << i;
        shown << b->text();
    }
    // The channels are sorted by number, 1, 2 and 3, and the last button comes after them.
    EXPECT_EQ(shown, QStringList({"后门", "仓库", "门口", "取消"}));
    ASSERT_TRUE(click("sheet_button_3"));
    QApplication::processEvents();
    // The last button closes the sheet without presenting any screen.
    EXPECT_EQ(screen->presentedScreen(), nullptr);

    screen->selectRow(0);
    // Button 2 is the channel numbered 3, so the form opens with channelId "3".
    ASSERT_TRUE(click("sheet_button_2"));
    auto* form = qobject_cast<QVSelectedRecordDateView*>(screen->presentedScreen());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->channelId, "3");
}

TEST_F(RecordScreens, FormRefusesEqualTimesAndRemembersTheRecorderChoice) {
    const auto top = top_nodes();
    auto* screen = new QVRecordDeviceListViewController;
    show(screen);
    // A single-channel device opens the form directly, with no channel sheet.
    screen->setDevArray({top[4]});  // "abc", a single-channel device
    screen->selectRow(0);
    auto* form = qobject_cast<QVSelectedRecordDateView*>(screen->presentedScreen());
    ASSERT_NE(form, nullptr);
    // The recorder starts off because SetUp cleared the stored mode, and all three types start on.
    EXPECT_FALSE(find<QPushButton>("nvsRecordButton")->isChecked());
    for (const char* b : {"handleButton", "alarmButton", "timerButton"})
        EXPECT_TRUE(find<QPushButton>(b)->isChecked()) << b;
    find<QPushButton>("startTimeButton")->setText(find<QPushButton>("endTimeButton")->text());
    ASSERT_TRUE(click("searchButton"));
    EXPECT_TRUE(wait_for_toast(QString::fromUtf8("开始时间必须小于结束时间")));
    // The refused search pushes nothing, so the stack still holds only the root.
    EXPECT_EQ(nav()->stack().size(), 1);

    find<QPushButton>("startTimeButton")->setText("2026-01-01 00:00:00");
    ASSERT_TRUE(click("nvsRecordButton"));
    ASSERT_TRUE(click("searchButton"));
    auto* list = qobject_cast<QVRemoteRecordListViewController*>(nav()->top());
    ASSERT_NE(list, nullptr);
    // With the recorder on, the connect mode is 7, all three types give the mask 1 + 2 + 4 = 7,
    // and a single-channel device searches channel "0".
    EXPECT_EQ(list->request.connectMode, 7);
    EXPECT_EQ(list->request.fileType, 7);
    EXPECT_EQ(list->request.channelId, "0");
    EXPECT_EQ(qv::plat::UserDefaults::standard().string(k_record_mode_default), "7");
    // The search is allowed to finish so that it does not run on past the end of the test.
    ASSERT_TRUE(wait_until([&] { return !list->searching(); }));

    // The next form starts with the recorder on.
    auto* again = new QVSelectedRecordDateView;
    screen->present(again);
    // The "7" stored by the last search turns the recorder on in a freshly made form.
    EXPECT_TRUE(again->findChild<QPushButton*>("nvsRecordButton")->isChecked());
}

// A recording's name comes from the device: its tooltip shows the name's
// own characters, whatever markup they spell.
TEST_F(RecordScreens, ARecordNameShowsInItsTooltipAsTheNameItself) {
    struct Case {
        const char* start;
        const char* name;
    };
    // Each start is an hour earlier than the one before, so the newest-first result list keeps the
    // order of the cases and row i matches case i.
    const Case cases[] = {
        {"2026-03-01 10:00:00", "<img src=/local/file width=3000 height=2000>"},
        {"2026-03-01 09:00:00", "<b>bold</b> &amp; &lt;i&gt;  two  blanks"},
        {"2026-03-01 08:00:00", "x\ny <a href=\"file:///etc/passwd\">link</a>"},
        {"2026-03-01 07:00:00", "/nvs/20260301070000.rec"},
    };
    auto& h = sdk_double().hooks;
    // Login and query both succeed and return non-null handles taken from the double.
    h.sdk_device_login_node = [](sdk_node_handle, const _DEVICE_CONNECT_PARAM*,
                                 sdk_device_handle* out) {
        *out = static_cast<sdk_device_handle>(sdk_double().fake_address());
        return 0;
    };
    h.sdk_record_query = [](sdk_device_handle, const _RECORD_QUERY_PARAM*,
                            sdk_record_query_handle* out) {
        *out = static_cast<sdk_record_query_handle>(sdk_double().fake_address());
        return 0;
    };
    std::mutex m;
    std::size_t next = 0;
    // Hands out one case for each call under the mutex, then SDK_ERR_NO_MORE; the end time is set
    // equal to the start.
    h.sdk_record_query_next = [&](sdk_record_query_handle, _RECORD_FILE_INFO* info) {
        std::lock_guard l(m);
        if (next == std::size(cases)) return SDK_ERR_NO_MORE;
        const Case& c = cases[next++];
        std::snprintf(info->start_time, sizeof info->start_time, "%s", c.start);
        std::snprintf(info->end_time, sizeof info->end_time, "%s", c.start);
        std::snprintf(info->file_name, sizeof info->file_name, "%s", c.name);
        return 0;
    };

    // The user's way there: a device, the form, the search.
    const auto top = top_nodes();
    auto* screen = new QVRecordDeviceListViewController;
    show(screen);
    screen->setDevArray({top[4]});
    screen->selectRow(0);
    ASSERT_NE(screen->presentedScreen(), nullptr);
    find<QPushButton>("startTimeButton")->setText("2026-01-01 00:00:00");
    ASSERT_TRUE(click("searchButton"));
    auto* list = qobject_cast<QVRemoteRecordListViewController*>(nav()->top());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(wait_until([&] { return !list->searching(); }));
    auto* table = find<QListWidget>("fileListTableView");
    ASSERT_NE(table, nullptr);
    // There is one row for each case, and each row's text is its start time, not its name.
    ASSERT_EQ(table->count(), static_cast<int>(std::size(cases)));

    for (int row = 0; row < table->count(); ++row) {
        const QString name = QString::fromUtf8(cases[row].name);
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(table->item(row)->text(), QString::fromUtf8(cases[row].start));
        // The pointer rests on the row.
        QToolTip::hideText();
        QWidget* viewport = table->viewport();
        const QPoint at = table->visualItemRect(table->item(row)).center();
        // Sends the same help event that a pointer resting on the row centre would make.
        QHelpEvent rest(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &rest);
        ASSERT_TRUE(wait_until([] { return QToolTip::isVisible(); }));
        QLabel* tip = nullptr;
        // The tip is found by Qt's object name for its tooltip label, among the visible top-level
        // widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "qtooltip_label" && w->isVisible())
                tip = qobject_cast<QLabel*>(w);
        ASSERT_NE(tip, nullptr);
        // What the label draws: its text as rich text when Qt takes it for
        // markup, else as it is.
        QString shown = tip->text();
        // Converts to plain text only when Qt would draw the text as markup; the result must still
        // equal the raw name, so entities, tags and the two blanks must come out as written.
        if (tip->textFormat() == Qt::RichText ||
            (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown))) {
            QTextDocument drawn;
            drawn.setHtml(shown);
            shown = drawn.toPlainText();
        }
        EXPECT_EQ(shown.toStdString(), name.toStdString());
        // No picture inside: the tip is the size of a line or two of text.
        EXPECT_LT(tip->sizeHint().width(), 1000);
        EXPECT_LT(tip->sizeHint().height(), 200);
    }
    QToolTip::hideText();
}

TEST_F(RecordScreens, ResultListOutlivedByItsSearchStillLogsEverySessionOut) {
    // Each query takes 300 ms, so the search is still running when the screen is removed.
    sdk_double().set_delay("sdk_record_query", 300ms);
    auto* root = new QVRecordDeviceListViewController;
    show(root);
    auto* list = new QVRemoteRecordListViewController;
    list->request.node.node = reinterpret_cast<sdk_node_handle>(0x99);
    list->request.connectMode = 7;
    list->request.channelId = "0";
    nav()->push(list, false);
    // Connect mode 7 searches both sources, which is why two logins and two logouts are expected.
    list->startSearchFileList();
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_device_login_node", 1, 30s));
    QPointer<QVRemoteRecordListViewController> gone(list);
    nav()->pop(false);  // the screen goes while its search runs
    // Deferred deletes are run here so that the screen is really destroyed and not only hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(gone.isNull());
    // No logout has happened yet when the screen is gone; they come later, from the search that is
    // still running.
    EXPECT_EQ(sdk_double().count("sdk_device_logout"), 0);
    ASSERT_TRUE(wait_until([] { return sdk_double().count("sdk_device_logout") == 2; }));
    EXPECT_EQ(sdk_double().count("sdk_device_login_node"), 2);
}

TEST_F(RecordScreens, PlaybackOfARecorderFileDrawsPlaysSoundAndIgnoresFramesWhileDragged) {
    // Any old file is removed so that the check below sees only sound from this run.
    QFile::remove(sound_file());
    // Every sound frame decodes to 320 bytes of a non-silent pattern.
    sdk_double().hooks.sdk_audio_codec_decode = [](sdk_audio_codec_handle, void* out,
                                                   int* out_length, const char*, int, int) {
        // Writes at most 320 bytes, never more than the capacity the player passes in.
        const int n = std::min(*out_length, 320);
        std::memset(out, 0x35, static_cast<std::size_t>(n));
        *out_length = n;
        return 0;
    };
    sdk_playback_frame_callback callback = nullptr;
    void* user = nullptr;
    sdk_double().hooks.sdk_playback_open = [&](sdk_device_handle, const _PLAYBACK_PARAM* p,
                                               _PLAYBACK_RES* res, sdk_stream_handle* out) {
        std::memset(res, 0, sizeof *res);
        // The open reports 90 seconds, but a recorder file shows a total of 00:30:00, and that
        // total appears before the first check.
        res->continuous_time = 90;
        callback = p->callback;
        user = p->user;
        *out = static_cast<sdk_stream_handle>(sdk_double().fake_address());
        return 0;
    };
    auto* root = new QVRecordDeviceListViewController;
    show(root);
    auto* view = new QVRecordPlayView;
    QVRecordVideoObject rec;
    rec.fileName = "/nvs/cam1.rec";
    rec.channelId = "0";
    rec.deviceRecordType = 1;
    view->setRecordInfo(rec);
    view->Setmyuserid(reinterpret_cast<sdk_device_handle>(0x77));
    nav()->push(view, false);
    view->StartRemoteRecordVideoPlayInback();
    auto* total = find<QLabel>("labTotal_timecost");
    ASSERT_TRUE(wait_until([&] { return total->text() == "00:30:00"; }));
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_playback_check", 1, 30s));
    auto* slider = find<QSlider>("myPlaySlider");
    EXPECT_TRUE(slider->isEnabled());

    // Sends a video frame of type 1 with 64 zero bytes at the given time in ms.
    auto frame = [&](uint64_t ms) {
        char bytes[64] = {};
        _FRAME_DATA f{};
        f.head.frame_type = 1;
        f.head.time = ms;
        f.length = sizeof bytes;
        f.data = bytes;
        callback(user, false, &f, 0);
    };
    frame(0);
    frame(5000);
    // Frames at 0 and 5000 ms move the slider to 5, the seconds since the first frame.
    ASSERT_TRUE(wait_until([&] { return slider->value() == 5; }));
    EXPECT_TRUE(wait_until([&] { return view->paintView()->pictures() >= 1; }));
    // The cover hides once the first picture has been drawn.
    EXPECT_TRUE(wait_until([&] { return find<QWidget>("coverView")->isHidden(); }));
    // Fifty sound frames of type 5 each decode to 320 bytes of 0x35, and the disk driver's file
    // must come to hold such a run.
    for (int i = 0; i < 50; ++i) {
        char pcm[160] = {};
        _FRAME_DATA f{};
        f.head.frame_type = 5;  // 320 bytes once decoded
        f.length = sizeof pcm;
        f.data = pcm;
        callback(user, false, &f, 0);
    }
    EXPECT_TRUE(wait_until([&] {
        QFile out(sound_file());
        return out.open(QIODevice::ReadOnly) && out.readAll().contains(QByteArray(320, 0x35));
    }));
    emit slider->sliderPressed();
    slider->setValue(600);
    // While the slider is held, the frame at 9000 ms must not move it away from 600.
    frame(9000);
    QTest::qWait(100);
    EXPECT_EQ(slider->value(), 600);
    emit slider->sliderReleased();
    // Letting go seeks: a second check and exactly one close, for the first stream.
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_playback_check", 2, 30s));
    EXPECT_EQ(sdk_double().count("sdk_playback_close"), 1);
    ASSERT_TRUE(click("btnGoBack"));
    ASSERT_TRUE(wait_until([] { return sdk_double().count("sdk_video_decoder_close") == 1; }));
    // The player winds down in the background: its sound output stops and
    // the player goes before the test ends.
    ASSERT_TRUE(wait_until([] { return sdk_double().count("sdk_audio_codec_close") == 1; }));
    ASSERT_TRUE(wait_until([] { return qv::plat::background_running() == 0; }));
}

// Paused, then the slider let go at another second: the player plays on
// from there, and the buttons say so (pause shown, play hidden); pause then
// pauses the player again.
TEST_F(RecordScreens, AfterASeekTheButtonsAgreeWithThePlayer) {
    // m guards callback and user, which the open hook sets on the player's thread while frames are
    // sent from the test thread.
    std::mutex m;
    sdk_playback_frame_callback callback = nullptr;
    void* user = nullptr;
    sdk_double().hooks.sdk_playback_open = [&](sdk_device_handle, const _PLAYBACK_PARAM* p,
                                               _PLAYBACK_RES* res, sdk_stream_handle* out) {
        std::memset(res, 0, sizeof *res);
        res->continuous_time = 90;
        std::lock_guard l(m);
        callback = p->callback;
        user = p->user;
        *out = static_cast<sdk_stream_handle>(sdk_double().fake_address());
        return 0;
    };
    auto frame = [&](uint64_t ms) {
        char bytes[64] = {};
        _FRAME_DATA f{};
        f.head.frame_type = 1;
        f.head.time = ms;
        f.length = sizeof bytes;
        f.data = bytes;
        std::lock_guard l(m);
        callback(user, false, &f, 0);
    };
    show(new QVRecordDeviceListViewController);
    auto* view = new QVRecordPlayView;
    QVRecordVideoObject rec;
    rec.fileName = "/nvs/cam1.rec";
    rec.channelId = "0";
    view->setRecordInfo(rec);
    view->Setmyuserid(reinterpret_cast<sdk_device_handle>(0x77));
    nav()->push(view, false);
    view->StartRemoteRecordVideoPlayInback();
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_playback_check", 1, 30s));
    frame(0);
    ASSERT_TRUE(wait_until([&] { return view->paintView()->pictures() >= 1; }));

    // btnRecordStop pauses the player, and the start button then appears.
    ASSERT_TRUE(click("btnRecordStop"));
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_playback_pause", 1, 30s));
    EXPECT_TRUE(find<QPushButton>("btnRecordStart")->isVisible());
    auto* slider = find<QSlider>("myPlaySlider");
    emit slider->sliderPressed();
    slider->setValue(60);
    // Letting go of the slider while paused reopens at second 60 and plays; the start button hides
    // and the stop button shows.
    emit slider->sliderReleased();
    ASSERT_TRUE(sdk_double().wait_for_call("sdk_playback_check", 2, 30s));
    EXPECT_FALSE(find<QPushButton>("btnRecordStart")->isVisible());
    EXPECT_TRUE(find<QPushButton>("btnRecordStop")->isVisible());
    // The player does play: a frame of the new opening is drawn.
    const int drawn = view->paintView()->pictures();
    frame(1000);
    EXPECT_TRUE(wait_until([&] { return view->paintView()->pictures() > drawn; }));
    ASSERT_TRUE(click("btnRecordStop"));
    // This is a second pause call, on the new stream.
    EXPECT_TRUE(sdk_double().wait_for_call("sdk_playback_pause", 2, 30s));
    EXPECT_TRUE(find<QPushButton>("btnRecordStart")->isVisible());

    ASSERT_TRUE(click("btnGoBack"));
    // At least two closes: one from the seek and one from leaving.
    ASSERT_TRUE(wait_until([] { return sdk_double().count("sdk_playback_close") >= 2; }));
    ASSERT_TRUE(wait_until([] { return qv::plat::background_running() == 0; }));
}

}  // namespace
}  // namespace qv::app
