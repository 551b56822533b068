// The alarm sound as the user sets it: from the settings detail screen's
// sound row to the choice, a pick, the receive switch, the logout and the
// next login, which must all keep the picked sound; and a notification file
// that no longer reads is kept aside rather than replaced by one account.

#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>

#include "app/platform/plist.h"
#include "app/platform/registry.h"
#include "app/platform/tab_bar_controller.h"
#include "app/records/alarms/QVAlarmChoiceController.h"
#include "app/shell/accounts/QVAccountStore.h"
#include "app/shell/session/shell_session.h"
#include "app/shell/settings/QVSettingController.h"
#include "app/shell/settings/QVSettingViewController.h"
#include "tests/app/shell/accounts/memory_vault.h"
#include "tests/app/shell/shell_fixture.h"

namespace qv::app {
namespace {

// Signed in as alice, alarms received, the sound "叮咚"; bob's entry beside.
class AlarmSoundSetting : public qv::test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        QVAccountStore store(accountPaths(), vault);
        store.GetLocalUserListInfo();
        store.storeNotificationInfo("bob");
        store.writeNotificationProfile({"alice", "1", "叮咚", "1"});
        setNotificationProfile(store.storeNotificationInfo("alice"));
        ASSERT_EQ(notificationProfile(), (QStringList{"alice", "1", "叮咚", "1"}));
    }
    QVariantMap file() const {
        return plat::read_plist(accountPaths().notificationFilePath).value_or(QVariant()).toMap();
    }
    // Opens the choice from the settings detail screen's sound row.
    QVAlarmChoiceController* openFromSettings(QVSettingViewController* detail) {
        auto* table = detail->findChild<QListWidget*>("settingListArr");
        if (table == nullptr) return nullptr;
        emit table->itemClicked(table->item(2));
        auto* choice = qobject_cast<QVAlarmChoiceController*>(nav()->top());
        if (choice != nullptr) choice->play = [this](const QString& path) { played << path; };
        return choice;
    }
    static int rowOf(QVAlarmChoiceController* choice, const QString& name) {
        const auto& rows = choice->choice()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name) return static_cast<int>(i);
        return -1;
    }
    test::MemoryVault vault;
    QStringList played;
};

TEST_F(AlarmSoundSetting, APickHoldsThroughTheSwitchTheLogoutAndTheNextLogin) {
    show(new plat::Screen);
    auto* tabs = new plat::TabBarController;
    tabs->addItem(new QVSettingController, "设置", {}, tab_tag::settings);
    nav()->push(tabs, false);
    auto* detail = new QVSettingViewController;
    nav()->push(detail, false);

    QVAlarmChoiceController* choice = openFromSettings(detail);
    ASSERT_NE(choice, nullptr) << "the sound row opens no choice";
    ASSERT_TRUE(wait_until([&] { return choice->choice() != nullptr; }));
    const int siren = rowOf(choice, "警笛");
    ASSERT_GE(siren, 0);
    choice->pickRow(siren);
    EXPECT_EQ(file().value("alice").toStringList().value(2), "警笛");
    EXPECT_EQ(notificationProfile().value(2), "警笛");
    nav()->pop(false);

    // The receive switch writes the session's profile: the pick is in it.
    auto* receive = detail->findChild<QCheckBox*>("notifySwitch");
    ASSERT_NE(receive, nullptr);
    receive->click();
    EXPECT_EQ(file().value("alice").toStringList(), (QStringList{"alice", "0", "警笛", "1"}));
    receive->click();
    nav()->pop(false);

    ASSERT_TRUE(click("btnLogout"));
    ASSERT_TRUE(click("sheet_button_0"));
    ASSERT_TRUE(wait_until([&] { return nav()->stack().size() == 1; }));
    EXPECT_EQ(file().value("alice").toStringList(), (QStringList{"alice", "1", "警笛", "0"}));
    EXPECT_EQ(file().value("bob").toStringList().value(0), "bob");

    // The next start's login takes the profile from the file.
    setNotificationProfile({});
    QVAccountStore next(accountPaths(), vault);
    next.GetLocalUserListInfo();
    EXPECT_EQ(next.storeNotificationInfo("alice"), (QStringList{"alice", "1", "警笛", "1"}));
}

TEST_F(AlarmSoundSetting, AnUnreadableFileIsKeptAsideBeforeThePickIsWritten) {
    const QString path = accountPaths().notificationFilePath;
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray cut = plat::plist_bytes(file()).left(120);  // cut off mid-document
    damaged.write(cut);
    damaged.close();

    auto* choice = new QVAlarmChoiceController;
    choice->soundsDir = alarm_sounds_dir();
    choice->notificationFilePath = path;
    choice->profile = notificationProfile();
    choice->play = [](const QString&) {};
    show(choice);
    const int bell = rowOf(choice, "铃声");
    ASSERT_GE(bell, 0);
    choice->pickRow(bell);

    const QStringList aside =
        QDir(QFileInfo(path).path()).entryList({QFileInfo(path).fileName() + ".damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).path() + "/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), cut);
    EXPECT_EQ(file().value("alice").toStringList().value(2), "铃声");
}

}  // namespace
}  // namespace qv::app
