#pragma once
// The LAN search of the sound screen: open while the sound plays and until
// the first camera is bound; closed exactly once, by whichever comes first
// (the first successful binding or leaving the screen). No answer arrives
// after it is closed.

#include <functional>
#include <mutex>

#include "sdk/sdk.h"
#include "wave_binder.h"

namespace qv::wifi {

class WaveSearch {
public:
    using AnswerSink = std::function<void(const WaveAnswer& answer)>;

    explicit WaveSearch(AnswerSink sink) : sink_(std::move(sink)) {}
    ~WaveSearch() { close(); }
    WaveSearch(const WaveSearch&) = delete;
    WaveSearch& operator=(const WaveSearch&) = delete;

    // Opens and starts the search; false when it could not be opened.
    bool open();
    bool isOpen() const;
    // Closes the search; true only for the call that closed it.
    bool close();

private:
    static void on_result(void* user, _LAN_DEVICE_SEARCH_RES result, unsigned error);

    AnswerSink sink_;
    mutable std::mutex mutex_;
    sdk_lan_search_handle handle_ = nullptr;
};

}  // namespace qv::wifi
