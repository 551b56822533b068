// Slots the platform no longer serves: each answers at once, on the
// caller's thread (or the callback's strand), and sends nothing.

#include "bas/callback.h"
#include "server/service_impl.h"
#include "server/websvc_errors.h"

namespace {

// Emits done once with k_websvc_not_supported as the code and false as the flag. This lets each
// slot below finish with a refusal, whatever it was asked.
void answer_not_supported(callback_m* done) {
    bas::callback<void(int, bool)>(done).emit(static_cast<int>(k_websvc_not_supported), false);
}

}  // namespace

// Every slot here has this same body. Its arguments are unnamed and never read, and done goes
// straight to answer_not_supported, so no request is built and no reply is awaited.
void ServiceImpl::GetDispatchAlarm(const char*, uint64_t, callback_m* done) {
    answer_not_supported(done);
}

void ServiceImpl::GetHistoryAlarm(const char*, int, int, int, const char*, const char*,
                                  callback_m* done) {
    answer_not_supported(done);
}

void ServiceImpl::HandleAlarm(int, int, const char*, callback_m* done) {
    answer_not_supported(done);
}

void ServiceImpl::GetAlarmHandledHistory(int, const char*, const char*, const char*,
                                         callback_m* done) {
    answer_not_supported(done);
}

void ServiceImpl::GetTransferServiceInfo(device_r*, callback_m* done) {
    answer_not_supported(done);
}

void ServiceImpl::GetDisposingAlarm(const char*, const char*, int, callback_m* done) {
    answer_not_supported(done);
}

void ServiceImpl::UpdateHandledAlarm(const char*, int, const char*, callback_m* done) {
    answer_not_supported(done);
}

void ServiceImpl::GetSmsAlarmDetailBill(const char*, const char*, int, const char*, int, int, int,
                                        callback_m* done) {
    answer_not_supported(done);
}
