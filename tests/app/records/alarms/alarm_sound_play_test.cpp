// The alarm sound choice with the sounds the application carries, played on
// SDL's disk driver: a pick is heard, a re-pick is heard again, a sound file
// that does not decode is still chosen and plays nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <cstdlib>

#include "app/platform/plist.h"
#include "app/records/alarms/QVAlarmChoiceController.h"
#include "tests/app/support/screen_fixture.h"

namespace qv::app {
namespace {

// The carried sounds peak near -3 dBFS; silence is zero.
constexpr int k_audible = 8000;

class AlarmSoundPlay : public qv::test::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // SDL reads the driver when its sound starts, the file at each open.
        out_ = home() + "/out.raw";
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", out_.toUtf8());
        qputenv("SDL_DISKAUDIODELAY", "1");
        file_ = home() + "/notificationfile.plist";
    }
    QVAlarmChoiceController* open(const QString& dir, const QStringList& profile) {
        auto* s = new QVAlarmChoiceController;
        s->soundsDir = dir;
        s->notificationFilePath = file_;
        s->profile = profile;
        show(s);
        return s;
    }
    // Picks a row by clicking it, as the user does.
    void pick(QVAlarmChoiceController* s, const QString& name) {
        auto* table = s->findChild<QListWidget*>("alarmSoundTableView");
        ASSERT_NE(table, nullptr);
        const auto items = table->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        table->scrollToItem(items[0]);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(items[0]).center());
    }
    bool heard() const {
        QFile f(out_);
        if (!f.open(QIODevice::ReadOnly)) return false;
        const QByteArray pcm = f.readAll();
        const auto* s = reinterpret_cast<const int16_t*>(pcm.constData());
        for (qsizetype i = 0; i < pcm.size() / 2; ++i)
            if (std::abs(int{s[i]}) > k_audible) return true;
        return false;
    }
    QStringList stored() {
        return qv::plat::read_plist(file_)
            .value_or(QVariant())
            .toMap()
            .value("demo")
            .toStringList();
    }

    QString out_, file_;
};

TEST_F(AlarmSoundPlay, APickIsHeardAndARepickIsHeardAgain) {
    auto* s = open(alarm_sounds_dir(), {"demo", "1", QStringLiteral("叮咚"), "1"});
    // Opening prepares the account's sound without playing it.
    ASSERT_NE(s->audioPlayer(), nullptr);
    EXPECT_FALSE(QFile::exists(out_));

    pick(s, QStringLiteral("滴滴"));
    EXPECT_EQ(stored(), QStringList({"demo", "1", QStringLiteral("滴滴"), "1"}));
    ASSERT_NE(s->audioPlayer(), nullptr);
    EXPECT_GT(s->audioPlayer()->bytes(), 0);
    ASSERT_TRUE(wait_until([&] { return heard(); }));

    // The same row again: a fresh output writes a fresh file.
    ASSERT_TRUE(QFile::remove(out_));
    pick(s, QStringLiteral("滴滴"));
    EXPECT_EQ(stored(), QStringList({"demo", "1", QStringLiteral("滴滴"), "1"}));
    ASSERT_TRUE(wait_until([&] { return heard(); }));
}

TEST_F(AlarmSoundPlay, ASoundFileThatDoesNotDecodeIsChosenAndPlaysNothing) {
    const QString dir = home() + "/sounds";
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(qv::plat::write_plist(dir + "/soundsFile.plist",
                                      QVariantMap{{"broken", false}, {"gone", false}}));
    QFile junk(dir + "/broken.mp3");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, '\x5a'));
    junk.close();

    auto* s = open(dir, {"demo", "1", "gone", "1"});
    pick(s, "broken");
    EXPECT_EQ(stored(), QStringList({"demo", "1", "broken", "1"}));
    EXPECT_EQ(s->preparedSound(), dir + "/broken.mp3");
    EXPECT_EQ(s->audioPlayer(), nullptr);
    pick(s, "gone");  // no file at all
    EXPECT_EQ(stored(), QStringList({"demo", "1", "gone", "1"}));
    EXPECT_EQ(s->audioPlayer(), nullptr);
    EXPECT_FALSE(QFile::exists(out_));
}

}  // namespace
}  // namespace qv::app
