// The search form's first values and what its search button decides.

#include "app/records/playback/record_form.h"

#include <gtest/gtest.h>

namespace qv::app {
namespace {

// A fixed now keeps the expected titles exact: the start is seven days back at the same time,
// 2026-03-08 10:00 giving 2026-03-01 10:00. A stored "7" turns the recorder switch on, while "3"
// and an empty stored value leave it off.
TEST(RecordForm, OpensOnTheWeekEndingNowWithAllTypesAndTheStoredMode) {
    const QDateTime now(QDate(2026, 3, 8), QTime(10, 0, 0));
    for (const auto& [stored, recorder] :
         std::vector<std::pair<QString, bool>>{{"7", true}, {"3", false}, {"", false}}) {
        const RecordFormState f = initial_record_form(now, stored);
        EXPECT_EQ(f.startTitle, "2026-03-01 10:00:00");
        EXPECT_EQ(f.endTitle, "2026-03-08 10:00:00");
        // Every type switch starts on, whatever mode was stored.
        EXPECT_TRUE(f.manual && f.alarm && f.timed);
        EXPECT_EQ(f.recorder, recorder) << stored.toStdString();
    }
}

// record_search_choice returns a variant: a QString message when the form is refused, and a
// RecordSearchChoice otherwise; std::get throws if the test expects the wrong alternative.
TEST(RecordForm, SearchRefusesTimesNotInOrderAndAnEmptyTypeChoice) {
    RecordFormState f;
    // Equal times get the same message as reversed times, so the start must be strictly earlier
    // than the end.
    f.startTitle = f.endTitle = "2026-03-01 10:00:00";
    EXPECT_EQ(std::get<QString>(record_search_choice(f)),
              QString::fromUtf8("开始时间必须小于结束时间"));
    f.startTitle = "2026-03-01 10:00:01";
    f.endTitle = "2026-03-01 10:00:00";
    EXPECT_EQ(std::get<QString>(record_search_choice(f)),
              QString::fromUtf8("开始时间必须小于结束时间"));
    // With the start now before the end, the only fault left is that no type is chosen, which
    // gives the second message.
    f.startTitle = "2026-02-28 10:00:00";
    f.manual = f.alarm = f.timed = false;
    EXPECT_EQ(std::get<QString>(record_search_choice(f)),
              QString::fromUtf8("请选择至少一种录像类型"));
}

// The mask adds manual 1, alarm 2 and timed 4; for example manual plus timed gives 1 + 4 = 5.
// Recorder on gives connect mode 7 and stored "7", and recorder off gives 3 and "3".
TEST(RecordForm, SearchMasksTheTypesAndPicksTheMode) {
    struct Case {
        bool manual, alarm, timed, recorder;
        int64_t mask, mode;
        const char* stored;
    } cases[] = {
        {true, true, true, false, 7, 3, "3"},   {true, false, false, true, 1, 7, "7"},
        {false, true, false, false, 2, 3, "3"}, {false, false, true, true, 4, 7, "7"},
        {true, false, true, false, 5, 3, "3"},
    };
    for (const Case& c : cases) {
        // The braces fill the fields in order: start title, end title, manual, alarm, timed,
        // recorder.
        RecordFormState f{
            "2026-03-01 10:00:00", "2026-03-08 10:00:00", c.manual, c.alarm, c.timed, c.recorder};
        const auto choice = std::get<RecordSearchChoice>(record_search_choice(f));
        EXPECT_EQ(choice.fileType, c.mask);
        EXPECT_EQ(choice.connectMode, c.mode);
        EXPECT_EQ(choice.storedMode, c.stored);
        // Both times pass through unchanged from the form's titles.
        EXPECT_EQ(choice.startTime, f.startTitle);
        EXPECT_EQ(choice.endTime, f.endTitle);
    }
}

}  // namespace
}  // namespace qv::app
