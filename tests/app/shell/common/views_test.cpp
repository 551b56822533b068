// The custom alert by type, its buttons and Wi-Fi form, and the busy shade.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <thread>

#include "app/shell/common/QVAlertView.h"
#include "app/shell/common/QVShadeView.h"
#include "tests/app/support/screen_fixture.h"

namespace {

using qv::test::ScreenFixture;

class Views : public ScreenFixture {};

// Records each button index the alert reports, in order, so a test compares the whole sequence of
// presses.
struct Recorder : QVAlertViewDelegate {
    std::vector<int> pressed;
    void QVAlertView_clickedButtonAtIndex(QVAlertView*, int index) override {
        pressed.push_back(index);
    }
};

TEST_F(Views, AlertTypesShowTheirTextsAndMissingTextsBecomeEmpty) {
    auto* host = show(new qv::plat::Screen);
    auto* a0 = new QVAlertView(0, "标题", "内容", "确定", "取消", "", true, host);
    a0->show();
    EXPECT_EQ(a0->findChild<QLabel*>("updateTitel")->text(), "标题");
    EXPECT_TRUE(a0->findChild<QLabel*>("updateTitel")->isVisible());
    EXPECT_EQ(a0->findChild<QTextEdit*>("textView")->toPlainText(), "内容");
    EXPECT_FALSE(a0->findChild<QLabel*>("AlertTitel")->isVisible());

    // Type 1 puts its message, not its title, in AlertTitel and hides updateTitel.
    auto* a1 = new QVAlertView(1, "title", "message only", "OK", QString(), "", true, host);
    a1->show();
    EXPECT_EQ(a1->findChild<QLabel*>("AlertTitel")->text(), "message only");
    EXPECT_FALSE(a1->findChild<QLabel*>("updateTitel")->isVisible());
    EXPECT_EQ(a1->btnCancel()->text(), "");  // a missing text is ""

    // Type 2 shows a text field, and a null title reads back as empty.
    auto* a2 = new QVAlertView(2, QString(), QString(), "OK", "Cancel", "", false, host);
    a2->show();
    EXPECT_EQ(a2->GetQVAlertViewTitel(), "");
    EXPECT_TRUE(a2->textField()->isVisible());
    EXPECT_EQ(a2->layoutName(), "QVAlertViewLanscapeIphone5");

    // Other types keep the file's button titles.
    QVAlertView a9(9, "t", "m", "OK", "Cancel", "", true);
    EXPECT_EQ(a9.btnOk()->text(), "");
}

TEST_F(Views, OkIsIndexZeroCancelOneAndDisabledButtonsStayQuiet) {
    auto* host = show(new qv::plat::Screen);
    auto* a = new QVAlertView(0, "t", "m", "OK", "Cancel", "", true, host);
    Recorder r;
    a->setQVAlertDelegate(&r);
    // Cancel is disabled before showing, so of the next two clicks only OK's index 0 is recorded.
    // After setEnableBtnCancel(true), a click on Cancel records 1.
    a->setEnableCancel(false);
    a->show();
    QTest::mouseClick(a->btnOk(), Qt::LeftButton);
    QTest::mouseClick(a->btnCancel(), Qt::LeftButton);  // disabled when shown
    EXPECT_EQ(r.pressed, std::vector<int>{0});
    a->setEnableBtnCancel(true);
    QTest::mouseClick(a->btnCancel(), Qt::LeftButton);
    EXPECT_EQ(r.pressed, (std::vector<int>{0, 1}));
    // Without a delegate a press does nothing.
    a->setQVAlertDelegate(nullptr);
    QTest::mouseClick(a->btnOk(), Qt::LeftButton);
    EXPECT_EQ(r.pressed.size(), 2u);
}

TEST_F(Views, WifiFormDropDownsOpenCloseAndReleaseOnlyTheChosenOne) {
    auto* host = show(new qv::plat::Screen);
    auto* a = new QVAlertView(3, "", "", "OK", "Cancel", "", true, host);
    a->SetTextwifiNameString("HomeNet");
    a->resize(320, 400);
    a->show();
    EXPECT_EQ(a->TextSSID()->text(), "HomeNet");
    // dropDownAuthmode() is null while the list is closed, which is how the test tells open from
    // closed.
    a->SelectedAuthMode();
    ASSERT_NE(a->dropDownAuthmode(), nullptr);
    EXPECT_EQ(a->dropDownAuthmode()->list(), (QStringList{"OPEN", "WAP-PSK", "WAP2-PSK"}));
    a->SelectedAuthMode();  // a second press closes it
    EXPECT_EQ(a->dropDownAuthmode(), nullptr);
    a->SelectedAuthMode();
    a->SelectedEncryptype();
    ASSERT_NE(a->dropDownEncryptype(), nullptr);
    EXPECT_EQ(a->dropDownEncryptype()->list(), (QStringList{"TKIP", "AES"}));
    // Choosing entry 1 of TKIP and AES puts AES on btnEncryptype and clears only this drop-down's
    // pointer.
    a->dropDownEncryptype()->choose(1);
    EXPECT_EQ(a->dropDownEncryptype(), nullptr);
    EXPECT_NE(a->dropDownAuthmode(), nullptr);  // the other stays open
    EXPECT_EQ(a->findChild<QPushButton*>("btnEncryptype")->text(), "AES");
    // The password shows and hides.
    EXPECT_EQ(a->TextwifiPass()->echoMode(), QLineEdit::Password);
    // Each call flips the echo mode between Password and Normal. passSecure() is false while the
    // text shows.
    a->BtnPassSecureAction();
    EXPECT_EQ(a->TextwifiPass()->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(a->passSecure());
    a->BtnPassSecureAction();
    EXPECT_EQ(a->TextwifiPass()->echoMode(), QLineEdit::Password);
}

TEST_F(Views, ShadeLabelsFromAnyThreadAndRotatesOnlyWhileShown) {
    auto* host = show(new qv::plat::Screen);
    auto* shade = new QVShadeView(host);
    // The worker thread is joined at once, but the label is awaited rather than read, since a call
    // from another thread may reach the shade only through the event loop. Once the label shows,
    // the progress text is expected too.
    std::thread([shade] {
        shade->SetLabel("正在加载");
        shade->SetProgressLabel("50%");
    }).join();
    ASSERT_TRUE(wait_until([&] { return shade->label() == "正在加载"; }));
    EXPECT_EQ(shade->progressLabel(), "50%");
    // Rotation follows visibility: off while created but hidden, on after show, off after hide,
    // and off when the host's window is hidden.
    EXPECT_FALSE(shade->animating());
    shade->show();
    EXPECT_TRUE(shade->animating());
    // Saves a picture of the shown shade in the fixture's home folder.
    screenshot(home() + "/shade.png");
    // Removed: the image no longer turns, and turns again when shown again.
    shade->hide();
    EXPECT_FALSE(shade->animating());
    shade->show();
    EXPECT_TRUE(shade->animating());
    host->window()->hide();
    EXPECT_FALSE(shade->animating());
}

}  // namespace
