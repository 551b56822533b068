// Operations whose requests are not built yet. Each still answers its
// caller once, with the not-supported code, so that no caller waits for
// ever; nothing is sent.

#include "bas/callback.h"
#include "server/service_impl.h"
#include "server/websvc_errors.h"

namespace {

// The one code that every operation in this file reports, converted to int for the first parameter
// of the callbacks.
constexpr int k_pending = static_cast<int>(k_websvc_not_supported);

// For operations whose callback takes a code and a flag: it reinterprets the caller's callback
// with that signature and emits the pending code with false. The caller must have built done for
// the same signature.
void answer_bool(callback_m* done) {
    bas::callback<void(int, bool)>(done).emit(k_pending, false);
}

// For operations whose callback takes a code and a number: -1 goes in the number's place, because
// there is no result to give.
void answer_int(callback_m* done) {
    bas::callback<void(int, int)>(done).emit(k_pending, -1);
}

// For operations whose callback takes only a code.
void answer_code(callback_m* done) {
    bas::callback<void(int)>(done).emit(k_pending);
}

template <class Record>
void answer_record(callback_m* done) {
    // Value-initialised, so every field of the record is zero or null. The caller receives an
    // empty record next to the pending code, never a partly filled one.
    Record empty{};
    bas::callback<void(int, Record)>(done).emit(k_pending, empty);
}

}  // namespace

// Every operation here ignores its arguments, which are left unnamed, and emits its one answer
// before returning. Nothing goes out to the platform and no member state changes.
void ServiceImpl::AddGroup(const char*, const char*, int, callback_m* done) {
    answer_bool(done);
}

// Answers with a number rather than a flag: the pending code with -1.
void ServiceImpl::BindDevice(const char*, const char*, callback_m* done) {
    answer_int(done);
}

void ServiceImpl::ChangeDeviceGroup(int, int, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::DeleteGroup(int, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::ModifyGroup(_QVGroupInfo&, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::MoveGroup(int, int, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::RenameDevice(int, const char*, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::UnbindDevice(int, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::RegisterUser(const char*, const char*, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::RegisterAndBindUser(const char*, const char*, const char*, const char*,
                                      callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::ModifyPassword(const char*, const char*, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::SetVASDetailRecord(const char*, const char*, int, int, int, int, const char*,
                                     const char*, const char*, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::GetVASDetailRecord(const char*, const char*, const char*, int, int, int,
                                     callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::GetVASUserinfo(callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::GetTransferServiceInfoEx(callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::GetDeviceTransferConfig(int, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::AuthenticateWithCaptcha(const char*, const char*, const char*, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::Request2StepCaptcha(const char*, int, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::UpdateDeviceConfigForLinkManInfo(const char*, const char*, int, const char*,
                                                   const char*, const char*, callback_m* done) {
    answer_bool(done);
}

// Thirteen arguments are accepted and none is read. The answer is the pending code with -1 in the
// number's place.
void ServiceImpl::SaveDeviceToken(const char*, uint16_t, const char*, int, const char*, int, int,
                                  const char*, const char*, const char*, const char*, const char*,
                                  const char*, callback_m* done) {
    answer_int(done);
}

// Only the pending code is passed, because this callback carries no value.
void ServiceImpl::UserExists(const char*, callback_m* done) {
    answer_code(done);
}

void ServiceImpl::RegisterUserWithMobile(const char*, const char*, const char*, const char*,
                                         callback_m* done) {
    answer_code(done);
}

void ServiceImpl::RegisterUserWithEmail(const char*, const char*, const char*, callback_m* done) {
    answer_code(done);
}

void ServiceImpl::RequestMobileCaptcha(const char*, const char*, callback_m* done) {
    answer_code(done);
}

void ServiceImpl::RequestMobileAuthCode(const char*, const char*, callback_m* done) {
    answer_code(done);
}

void ServiceImpl::ResetPasswordByEMail(const char*, const char*, callback_m* done) {
    answer_code(done);
}

void ServiceImpl::ResetPasswordByMobile(const char*, const char*, const char*, const char*,
                                        callback_m* done) {
    answer_code(done);
}

void ServiceImpl::SetPrivacy(const char*, int, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::GetPrivacy(const char*, callback_m* done) {
    // A privacy setting cannot be read, so the pending code comes with -1.
    answer_int(done);
}

// The remaining session time is answered as -1 next to the pending code.
void ServiceImpl::GetSessionLeftTime(callback_m* done) {
    answer_int(done);
}

// Version answers false here, so no server version is stored.
void ServiceImpl::Version(callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::GetAlarmHistory(const char*, const char*, int, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::GetAlarmHistoryUnReadCount(callback_m* done) {
    // The unread-alarm count comes back as -1, which is not a count of zero.
    answer_int(done);
}

void ServiceImpl::MarkAlarmHistoryAllRead(callback_m* done) {
    answer_int(done);
}

void ServiceImpl::MarkAlarmHistoryRead(const char*, callback_m* done) {
    answer_int(done);
}

void ServiceImpl::GetSystemNotificationInfo(const char*, const char*, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::RegisterUserByMobile(const char*, const char*, const char*, const char*,
                                       callback_m* done) {
    answer_int(done);
}

void ServiceImpl::NickNameExists(const char*, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::UpdateUserName(const char*, const char*, callback_m* done) {
    answer_int(done);
}

void ServiceImpl::GetShareDevice(int, const char*, bool, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::CancelDeviceShare(const char*, callback_m* done) {
    answer_code(done);
}

void ServiceImpl::UpdateDeviceShare(_DeviceShareInfo*, int, callback_m* done) {
    answer_code(done);
}

void ServiceImpl::SetDeviceShare(_DeviceShareInfo*, int, callback_m* done) {
    answer_code(done);
}

void ServiceImpl::GetDeviceShareStateById(const char*, callback_m* done) {
    answer_int(done);
}

void ServiceImpl::Feedback(const char*, const char*, const char*, callback_m* done) {
    answer_code(done);
}

void ServiceImpl::GetAlarm(const char*, callback_m* done) {
    // The caller gets an _AlarmInfo with every field zero alongside the pending code.
    answer_record<_AlarmInfo>(done);
}

void ServiceImpl::DeleteAlarmHistory(const char*, callback_m* done) {
    answer_code(done);
}

void ServiceImpl::CommonCommand(const char*, const char*, callback_m* done) {
    // This is the only operation in this file that passes no pending code. Its callback takes a
    // buffer and a length, and it gets a null buffer with length 0.
    bas::callback<void(char*, int)>(done).emit(nullptr, 0);
}

void ServiceImpl::AuthenticateByAdmin(const char*, const char*, callback_m* done) {
    answer_bool(done);
}

void ServiceImpl::RegisterUserByAdmin(const char*, const char*, callback_m* done) {
    answer_int(done);
}

void ServiceImpl::DeleteUserByAdmin(const char*, callback_m* done) {
    answer_int(done);
}

void ServiceImpl::ResetUserPassWordByAdmin(const char*, callback_m* done) {
    answer_int(done);
}

void ServiceImpl::BindDeviceToUserByAdmin(const char*, const char*, const char*, callback_m* done) {
    answer_int(done);
}

void ServiceImpl::UnbindDeviceFromUserByAdmin(const char*, const char*, callback_m* done) {
    answer_int(done);
}

void ServiceImpl::GetDeviceInfoBySN(const char*, callback_m* done) {
    // The caller gets an empty _QVNetAlarmDeviceInfo record together with the pending code.
    answer_record<_QVNetAlarmDeviceInfo>(done);
}
