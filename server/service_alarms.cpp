// Alarm history and system notices. The two lists pool their records: a page
// reuses the records of earlier pages position by position and allocates
// only for positions the list never held.

#include "bas/callback.h"
#include "bas/mem.h"
#include "server/service_impl.h"
#include "server/soap_envelope.h"
#include "server/websvc_errors.h"
#include "server/websvc_limits.h"

namespace {

using bool_answer = bas::callback<void(int, bool)>;
using int_answer = bas::callback<void(int, int)>;

// Copies one alarm entry's texts into the record's fixed fields. State is overwritten only when
// the entry has a State element, so a record keeps its earlier State otherwise. Pooled history
// records and the single _AlarmInfo of OnGetAlarm both use it.
template <class Record>
void read_alarm_fields(const CXml& entry, Record& r) {
    soap_fixed_text(entry, "ID", r.ID);
    soap_fixed_text(entry, "ImageUrl", r.ImageUrl);
    soap_fixed_text(entry, "Content", r.Content);
    soap_fixed_text(entry, "SN", r.SN);
    soap_fixed_text(entry, "DeviceName", r.DeviceName);
    if (soap_has(entry, "State")) r.State = soap_int(entry, "State", 0, -1);
    soap_fixed_text(entry, "Dtime", r.Dtime);
}

// The record at position i of a pooled list, appended zero-filled when the
// list never held that position.
template <class Record>
Record* pooled_record(std::vector<Record*>& list, std::size_t i) {
    // A position the list already holds comes back with the previous page's contents; the caller
    // decides what to clear.
    if (i < list.size()) return list[i];
    // One record is appended per call, so positions must be asked for in order from zero: with i
    // equal to the size the new record lands at i, but with a larger i it would land elsewhere.
    // Appended records belong to the list until ClearAlarmList or ClearSysNotiList frees them.
    list.push_back(mem_typed_zalloc<Record>(1));
    return list.back();
}

}  // namespace

void ServiceImpl::GetAlarmHistory(const char* start, const char* end, int page, callback_m* done) {
    i_call("GetAlarmHistory", {{"startTime", start}, {"endTime", end}, {"pageIndex", page}},
           &ServiceImpl::OnGetAlarmHistory, done);
}

// The entry counter is also the pool position, and at most k_websvc_max_page_entries entries are
// read. Example: a page of 5 entries and then a page of 3 reuses records 0 to 2, while records 3
// and 4 stay in the list with old contents, so readers go by the returned count, not the list
// size.
int ServiceImpl::i_fill_alarm_page(const CXml& result) {
    std::size_t i = 0;
    soap_each_child(result, nullptr, k_websvc_max_page_entries, [&](const CXml& entry) {
        _AlarmHistoryInfo* r = pooled_record(alarm_list_, i++);
        // A reused record keeps its State when the entry has none.
        ClearAlarmHistoryTexts(*r);
        read_alarm_fields(entry, *r);
    });
    return static_cast<int>(i);
}

// On failure the caller gets (code, false), and the list and alarm_count_ stay as the previous
// page left them.
void ServiceImpl::OnGetAlarmHistory(unsigned int code, const char* text, callback_m* done) {
    const bool_answer answer(done);
    CXml at;
    if (const int failed = i_result_of("GetAlarmHistory", code, text, at)) {
        answer.emit(failed, false);
        return;
    }
    // The count is replaced before answering, so the callback already sees the new page.
    alarm_count_ = i_fill_alarm_page(at);
    answer.emit(0, true);
}

void ServiceImpl::GetAlarmHistoryUnReadCount(callback_m* done) {
    i_call("GetAlarmHistoryUnReadCount", {}, &ServiceImpl::OnGetAlarmHistoryUnReadCount, done);
}

void ServiceImpl::OnGetAlarmHistoryUnReadCount(unsigned int code, const char* text,
                                               callback_m* done) {
    const int_answer answer(done);
    CXml at;
    if (const int failed = i_result_of("GetAlarmHistoryUnReadCount", code, text, at)) {
        // A failed request sends k_code_reply_failed (-99) in the count's place.
        answer.emit(failed, k_code_reply_failed);
        return;
    }
    answer.emit(0, at.get_int(k_code_reply_failed));
}

void ServiceImpl::MarkAlarmHistoryAllRead(callback_m* done) {
    i_call("MarkAlarmHistoryAllRead", {}, &ServiceImpl::OnMarkAlarmHistoryAllRead, done);
}

void ServiceImpl::OnMarkAlarmHistoryAllRead(unsigned int code, const char* text, callback_m* done) {
    const code_answer_t a = i_code_by_name("MarkAlarmHistoryAllRead", code, text);
    // Forwards i_code_by_name's pair unchanged: answer code first, the platform's Code second.
    int_answer(done).emit(a.code, a.value);
}

void ServiceImpl::MarkAlarmHistoryRead(const char* id, callback_m* done) {
    // The platform's operation is spelled so.
    i_call("MarkAlarmHistroyRead", {{"id", id}}, &ServiceImpl::OnMarkAlarmHistroyRead, done);
}

void ServiceImpl::OnMarkAlarmHistroyRead(unsigned int code, const char* text, callback_m* done) {
    const code_answer_t a = i_code_by_name("MarkAlarmHistroyRead", code, text);
    int_answer(done).emit(a.code, a.value);
}

void ServiceImpl::GetSystemNotificationInfo(const char* start, const char* end, callback_m* done) {
    // The platform's operation is spelled so.
    i_call("GetSystemNoticationInfo", {{"startTime", start}, {"endTime", end}},
           &ServiceImpl::OnGetSystemNoticationInfo, done);
}

// Fills the notice pool the same way as i_fill_alarm_page; the returned count becomes
// sys_noti_count_.
int ServiceImpl::i_fill_notice_page(const CXml& result) {
    std::size_t i = 0;
    soap_each_child(result, nullptr, k_websvc_max_page_entries, [&](const CXml& entry) {
        // Unlike alarms, a reused notice is not emptied first: a field that
        // the new entry lacks keeps the earlier notice's text.
        _SysNotiInfo* r = pooled_record(sys_noti_list_, i++);
        soap_fixed_text(entry, "ID", r->ID);
        soap_fixed_text(entry, "content", r->content);
        soap_fixed_text(entry, "title", r->title);
        soap_fixed_text(entry, "dtime", r->dtime);
    });
    return static_cast<int>(i);
}

void ServiceImpl::OnGetSystemNoticationInfo(unsigned int code, const char* text, callback_m* done) {
    const bool_answer answer(done);
    CXml at;
    if (const int failed = i_result_of("GetSystemNoticationInfo", code, text, at)) {
        answer.emit(failed, false);
        return;
    }
    sys_noti_count_ = i_fill_notice_page(at);
    answer.emit(0, true);
}

void ServiceImpl::GetAlarm(const char* id, callback_m* done) {
    i_call("GetAlarm", {{"aid", id}}, &ServiceImpl::OnGetAlarm, done);
}

void ServiceImpl::OnGetAlarm(unsigned int code, const char* text, callback_m* done) {
    const bas::callback<void(int, _AlarmInfo)> answer(done);
    // Value-initialized, so a failed request still answers with an empty record, and State stays
    // zero when the reply has none.
    _AlarmInfo record{};
    CXml at;
    if (const int failed = i_result_of("GetAlarm", code, text, at)) {
        answer.emit(failed, record);
        return;
    }
    read_alarm_fields(at, record);
    answer.emit(0, record);
}

void ServiceImpl::DeleteAlarmHistory(const char* id, callback_m* done) {
    i_call("DeleteAlarmHistory", {{"alarmId", id}}, &ServiceImpl::OnCodeResult, done);
}
