/*
 * Builds the login and query parameters of a record search, reads each source's file list through
 * the SDK on the calling thread, and merges the lists. run_record_search picks the sources from
 * the connect mode. It loads the recorder first when asked, then the device, and hands both lists
 * to merge_recorder_first. Every session a login returns goes into the shared DeviceSessions, and
 * each recording also keeps the session it came from.
 */
#include "app/records/playback/record_search.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "app/records/playback/device_sessions.h"
#include "app/records/playback/record_form.h"

namespace qv::app {

namespace {

// Connect policy of both record logins.
constexpr int32_t k_record_login_policy = 4;
// Path masks in the header's bit layout: 3 is direct plus NAT traversal (bits 0 and 1), and 4 is
// the relay alone (bit 2).
constexpr int32_t k_paths_direct_and_traversal = 3;
constexpr int32_t k_paths_relay = 4;
// Search mode of the device's record query: by time range.
constexpr int32_t k_search_by_time = 1;

template <std::size_t N>
QString field(const char (&text)[N]) {
    // Reads the fixed buffer up to its first NUL, or all N bytes when there is none, so an
    // unterminated SDK field is never read past the array.
    return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, N)));
}

template <std::size_t N>
void put(char (&dst)[N], const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Copies at most N - 1 bytes and always writes the terminator; 30 bytes of text into char[20]
    // keeps the first 19.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), N - 1);
    std::memcpy(dst, bytes.constData(), n);
    dst[n] = '\0';
}

}  // namespace

_DEVICE_CONNECT_PARAM record_connect_param(RecordSource source) {
    _DEVICE_CONNECT_PARAM p;
    p.auth_type = 0;
    p.policy = k_record_login_policy;
    p.path_mask = source == RecordSource::recorder ? k_paths_relay : k_paths_direct_and_traversal;
    return p;
}

_RECORD_QUERY_PARAM record_query_param(const RecordSearchRequest& request) {
    _RECORD_QUERY_PARAM p;
    // Zeroed first so every field not set here, and the unused tails of the time buffers, hold
    // zero bytes.
    std::memset(&p, 0, sizeof p);
    p.channel = request.channelId.toInt();
    p.record_type = static_cast<int32_t>(request.fileType);
    p.search_mode = k_search_by_time;
    put(p.start_time, request.startTime);
    put(p.end_time, request.endTime);
    return p;
}

void sort_newest_first(std::vector<QVRecordVideoObject>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const QVRecordVideoObject& a, const QVRecordVideoObject& b) {
                         // This is a plain text comparison, so it follows time order only while
                         // every time string has the same fixed-width layout.
                         return a.startTime > b.startTime;
                     });
}

std::vector<QVRecordVideoObject> merge_recorder_first(std::vector<QVRecordVideoObject> recorder,
                                                      std::vector<QVRecordVideoObject> device) {
    std::vector<QVRecordVideoObject> all = std::move(recorder);
    all.insert(all.end(), std::make_move_iterator(device.begin()),
               std::make_move_iterator(device.end()));
    // Entries of type 1 move ahead, each group keeping its order, and the loop below then keeps
    // the first copy of each name. Recorder [A0, B1] with device [A1, C0] (letter is the name,
    // digit the type) gives [B1, A1, C0].
    std::stable_partition(all.begin(), all.end(),
                          [](const QVRecordVideoObject& r) { return r.deviceRecordType == 1; });
    std::set<QString> seen;
    std::vector<QVRecordVideoObject> out;
    for (auto& r : all)
        if (seen.insert(r.fileName).second) out.push_back(std::move(r));
    return out;
}

std::vector<QVRecordVideoObject> load_record_source(const RecordSearchRequest& request,
                                                    RecordSource source,
                                                    const std::shared_ptr<DeviceSessions>& sessions,
                                                    bool* login_failed) {
    std::vector<QVRecordVideoObject> list;
    if (login_failed) *login_failed = false;
    const _DEVICE_CONNECT_PARAM connect = record_connect_param(source);
    sdk_device_handle session = nullptr;
    const int login = sdk_device_login_node(request.node.node, &connect, &session);
    // Whatever the answer, a handle that came back is logged out later.
    sessions->add(session);
    // A zero return with a null handle counts as a refused login too.
    if (login != 0 || !session) {
        if (login_failed) *login_failed = true;
        return list;
    }
    const _RECORD_QUERY_PARAM query = record_query_param(request);
    sdk_record_query_handle handle = nullptr;
    // A failed query gives an empty list but leaves login_failed false, so the caller shows no
    // message for it.
    if (sdk_record_query(session, &query, &handle) != 0 || !handle) return list;
    _RECORD_FILE_INFO info;
    std::memset(&info, 0, sizeof info);
    // Only a successful read yields an entry: the end of the list and any
    // failure both stop the walk.
    while (sdk_record_query_next(handle, &info) == 0) {
        QVRecordVideoObject r;
        r.startTime = field(info.start_time);
        r.endTime = field(info.end_time);
        r.fileName = field(info.file_name);
        r.channelId = request.channelId;
        r.userId = session;
        // Type 1 marks files named with the recorder prefix; merge_recorder_first ranks on it.
        r.deviceRecordType = r.fileName.startsWith(QLatin1String(k_recorder_file_prefix)) ? 1 : 0;
        r.sessions = sessions;
        list.push_back(std::move(r));
        // Cleared between reads so a shorter field of the next entry does not keep the previous
        // entry's trailing bytes.
        std::memset(&info, 0, sizeof info);
    }
    sort_newest_first(list);
    sdk_record_query_close(handle);
    return list;
}

RecordSearchResult run_record_search(const RecordSearchRequest& request,
                                     const std::shared_ptr<DeviceSessions>& sessions) {
    RecordSearchResult result;
    // Without a node, the result is empty and carries no message.
    if (!request.node) return result;
    if (request.connectMode != k_mode_device && request.connectMode != k_mode_device_and_recorder)
        return result;
    std::vector<QVRecordVideoObject> recorder;
    if (request.connectMode == k_mode_device_and_recorder)
        recorder = load_record_source(request, RecordSource::recorder, sessions, nullptr);
    bool device_login_failed = false;
    std::vector<QVRecordVideoObject> device =
        load_record_source(request, RecordSource::device, sessions, &device_login_failed);
    if (device_login_failed) result.message = QStringLiteral("获取文件信息失败");
    result.fileList = request.connectMode == k_mode_device_and_recorder
                          ? merge_recorder_first(std::move(recorder), std::move(device))
                          : std::move(device);
    return result;
}

}  // namespace qv::app
