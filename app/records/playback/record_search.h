#pragma once
// The search of one result list, run on a background thread: one or two
// sources (the recorder over the relay, the device directly or through NAT
// traversal), each logged in, queried and sorted newest first, then merged.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/records/playback/QVRecordVideoObject.h"
#include "app/shell/core/QVTree.h"
#include "sdk/sdk_device.h"
#include "sdk/sdk_playback.h"

namespace qv::app {

struct RecordSearchRequest {
    QVNodeRef node;  // the device searched, held with its tree
    QString channelId;
    QString startTime;
    QString endTime;
    int64_t fileType = 0;
    int64_t connectMode = 3;
};

enum class RecordSource { device, recorder };

// Login paths of each source: bit 0 direct, bit 1 NAT traversal, bit 2 relay.
_DEVICE_CONNECT_PARAM record_connect_param(RecordSource source);
_RECORD_QUERY_PARAM record_query_param(const RecordSearchRequest& request);

struct RecordSearchResult {
    std::vector<QVRecordVideoObject> fileList;
    // Shown once the search is over ("获取文件信息失败" when the device's own
    // login failed); empty when there is none.
    QString message;
};

// Newest first by the start-time text; ties keep their order.
void sort_newest_first(std::vector<QVRecordVideoObject>& list);
// The recorder's list followed by the device's: recorder recordings first,
// each group in its order, then only the first of each file name.
std::vector<QVRecordVideoObject> merge_recorder_first(std::vector<QVRecordVideoObject> recorder,
                                                      std::vector<QVRecordVideoObject> device);

// One source, on the calling thread (it blocks). Every session it opens goes
// into sessions; login_failed tells whether the login was refused.
std::vector<QVRecordVideoObject> load_record_source(const RecordSearchRequest& request,
                                                    RecordSource source,
                                                    const std::shared_ptr<DeviceSessions>& sessions,
                                                    bool* login_failed);

// The whole search on the calling thread (it blocks). Any mode but 3 and 7
// finds nothing.
RecordSearchResult run_record_search(const RecordSearchRequest& request,
                                     const std::shared_ptr<DeviceSessions>& sessions);

}  // namespace qv::app
