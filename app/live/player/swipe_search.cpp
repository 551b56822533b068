#include "app/live/player/swipe_search.h"

namespace qv::player {
namespace {

int channel_index(const std::vector<swipe_channel>& list, int number) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].number == number) return static_cast<int>(i);
    return -1;
}

// The search visits each position at most once past its start, and once
// more for the camera it started from (its own next channel): with no
// online camera in the list it ends instead of circling for ever.
int visit_limit(int count) {
    return count + 2;
}

}  // namespace

swipe_result swipe_next(const swipe_devices& d, swipe_state& s, int channel) {
    const int count = d.device_count();
    if (count <= 0) return {};
    int& p = s.position;
    for (int visits = 0; visits < visit_limit(count); ++visits) {
        if (p > count - 1 || p < 0) p = 0;
        if (d.has_channels(p) && !s.next_search) {
            const std::vector<swipe_channel> list = d.channels(p);
            int c = channel_index(list, channel);
            if (c < 0) c = 0;
            for (std::size_t i = c + 1; i < list.size(); ++i)
                if (list[i].online) return {swipe_result::play, p, list[i].number};
        } else if (d.has_channels(p)) {
            if (d.is_online(p)) {
                s.next_search = false;
                for (const swipe_channel& ch : d.channels(p))
                    if (ch.online) return {swipe_result::play, p, ch.number};
                return {swipe_result::stop_here, p, channel};
            }
        } else if (s.next_search && d.is_online(p)) {
            // A camera without channels is entered only by the search below:
            // moving onto a camera with channels then starts at its first
            // online channel rather than at channel 0.
            s.next_search = false;
            return {swipe_result::play, p, 0};
        }
        ++p;
        s.next_search = true;
    }
    s.next_search = false;
    return {swipe_result::no_camera, p, channel};
}

swipe_result swipe_previous(const swipe_devices& d, swipe_state& s, int channel) {
    const int count = d.device_count();
    if (count <= 0) return {};
    int& p = s.position;
    for (int visits = 0; visits < visit_limit(count); ++visits) {
        if (p < 0 || p > count - 1) p = count - 1;
        if (d.has_channels(p) && s.previous_search) {
            if (d.is_online(p)) {
                s.previous_search = false;
                const std::vector<swipe_channel> list = d.channels(p);
                for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i)
                    if (list[i].online) return {swipe_result::play, p, list[i].number};
                return {swipe_result::stop_here, p, channel};
            }
        } else if (d.has_channels(p)) {
            const std::vector<swipe_channel> list = d.channels(p);
            const int i = channel_index(list, channel);
            if (i > 0) {
                s.previous_search = false;
                for (int j = i - 1; j >= 0; --j)
                    if (list[j].online) return {swipe_result::play, p, list[j].number};
            }
        } else if (s.previous_search && d.is_online(p)) {
            s.previous_search = false;
            return {swipe_result::play, p, 0};
        }
        --p;
        s.previous_search = true;
    }
    s.previous_search = false;
    return {swipe_result::no_camera, p, channel};
}

}  // namespace qv::player
