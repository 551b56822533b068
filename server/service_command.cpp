// The generic command: a request the application builds itself, sent as it
// is, and the reply handed back undecoded.

#include <cstring>

#include "bas/callback.h"
#include "bas/mem.h"
#include "server/service_impl.h"

void ServiceImpl::CommonCommand(const char* op, const char* body, callback_m* done) {
    // The transport takes over a copy; the caller keeps its own text.
    server_->send_message(op, mem_strdup(body ? body : ""),
                          i_bind(&ServiceImpl::OnCommonCommand, done), MSG_TYPE_CLIENT);
}

void ServiceImpl::OnCommonCommand(unsigned int code, const char* text, callback_m* done) {
    const bas::callback<void(char*, int)> answer(done);
    // Nobody would free a copy made for no receiver.
    if (answer.empty()) return;
    if (code != 0 || !text) {
        answer.emit(nullptr, 0);
        return;
    }
    // The copy starts with the CR LF that ends the reply's header and is the
    // receiver's to free.
    char* copy = mem_strdup(text);
    answer.emit(copy, static_cast<int>(std::strlen(copy)));
}
