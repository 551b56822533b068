// Rows, check marks and picks of the alarm sound list.

#include "app/records/alarms/alarm_sound_choice.h"

#include <gtest/gtest.h>

namespace qv::app {
namespace {

const std::vector<std::pair<QString, bool>> k_sounds = {
    {"ring", false}, {"alarm", false}, {"bell", false}};

QStringList names(const AlarmSoundChoice& c) {
    QStringList out;
    for (const SoundRow& r : c.rows()) out << r.name + (r.checked ? "*" : "");
    return out;
}

TEST(AlarmSoundChoice, RowsSortedWithTheProfileSoundChecked) {
    AlarmSoundChoice c(k_sounds, {"u", "1", "bell", "1"});
    EXPECT_EQ(names(c), QStringList({"alarm", "bell*", "ring"}));
    EXPECT_EQ(c.initial_sound(), "bell");
}

TEST(AlarmSoundChoice, ProfileSoundMissingFromTheListBecomesAnExtraCheckedRow) {
    AlarmSoundChoice c(k_sounds, {"u", "1", "siren", "1"});
    EXPECT_EQ(names(c), QStringList({"alarm", "bell", "ring", "siren*"}));
}

TEST(AlarmSoundChoice, PickMovesTheCheckAndRepickingRewritesTheSameProfile) {
    AlarmSoundChoice c(k_sounds, {"u", "1", "bell", "0"});
    auto stored = c.pick(2);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, QStringList({"u", "1", "ring", "0"}));
    EXPECT_EQ(names(c), QStringList({"alarm", "bell", "ring*"}));
    stored = c.pick(2);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, QStringList({"u", "1", "ring", "0"}));
    EXPECT_EQ(names(c), QStringList({"alarm", "bell", "ring*"}));
}

TEST(AlarmSoundChoice, ShortProfilesAndBadRowsChangeNothing) {
    for (const QStringList& profile : {QStringList{}, QStringList{"u"}, QStringList{"u", "1"}}) {
        AlarmSoundChoice c(k_sounds, profile);
        EXPECT_EQ(names(c), QStringList({"alarm", "bell", "ring"}));
        EXPECT_TRUE(c.initial_sound().isEmpty());
        EXPECT_FALSE(c.pick(0));
        EXPECT_EQ(names(c), QStringList({"alarm", "bell", "ring"}));
    }
    AlarmSoundChoice c(k_sounds, {"u", "1", "bell", "1"});
    EXPECT_FALSE(c.pick(-1));
    EXPECT_FALSE(c.pick(3));
}

TEST(AlarmSoundChoice, NamesThatCouldLeaveTheSoundFolderAreNeverRowsNorChecked) {
    const std::vector<std::pair<QString, bool>> sounds = {
        {"ok", false}, {"../evil", false}, {"a/b", false}, {"c\\d", false}, {"", false}};
    AlarmSoundChoice c(sounds, {"u", "1", "../../etc/passwd", "1"});
    EXPECT_EQ(names(c), QStringList({"ok"}));
    EXPECT_TRUE(c.initial_sound().isEmpty());
}

}  // namespace
}  // namespace qv::app
