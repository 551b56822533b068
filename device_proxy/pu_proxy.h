#pragma once
// The device session: one object per camera that the call interface logs in
// to. It keeps the camera's login and connection records, asks the login for
// logged-in sockets, turns each socket into a protocol connection of version 1
// or 2, queues the commands of its users and places them on those
// connections, fails placed commands that went silent, and logs in again when
// a connection is lost and commands are waiting.
//
// The session is not registered: the call interface creates it directly and
// ends it with close followed by release. Its strand exists from construction
// to deletion, so every step of the session, its connections and their
// sockets runs serialised on it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "bas/active_object.h"
#include "bas/callback.h"
#include "bas/net/socket_ref.h"
#include "bas/retained.h"
#include "bas/timer.h"
#include "connect/auth_info.h"
#include "connect/connect_info.h"
#include "device_proxy/area_info_resp.h"
#include "device_proxy/dev_info_resp.h"
#include "device_proxy/playback_records.h"
#include "device_proxy/record_query_resp.h"
#include "device_proxy/session_login.h"
#include "device_proxy/stream_records.h"
#include "net/net_port_command.h"
#include "net/net_port_header.h"
#include "net/pu_proxy.h"
#include "utility/frame_data.h"

// What the setters post: texts already checked against their fields. The
// copies hold secrets, so each one is wiped when it goes.
struct session_auth_texts_t {
    char user[256];
    char password[50];
    char sn[14];
    char token[33];
    bool has_user, has_password, has_sn, has_token;
    int32_t auth_type;

    session_auth_texts_t();
    session_auth_texts_t(const session_auth_texts_t& from);
    session_auth_texts_t& operator=(const session_auth_texts_t& from) = delete;
    ~session_auth_texts_t();
};

class real_time_video_command_t;
class real_time_audio_command_t;
class talk_command_t;
class playback_command_t;

class pu_proxy_t : public bas::active_object_tt<pu_proxy_t> {
public:
    using command_t = net::net_port_command_tt<net::net_port_header_t>;
    using v1_port_t = pu_proxy_tt<qv_v1_protocol>;
    using v2_port_t = pu_proxy_tt<qv_v2_protocol>;

    // With the login arbiter, or with the given login.
    pu_proxy_t();
    explicit pu_proxy_t(const session_login_t& login);
    ~pu_proxy_t();

    // Caller's thread. A text longer than its field refuses the whole call
    // (false, nothing changes); a null text leaves its field as it is.
    bool set_auth_info(const char* user, const char* password, const char* sn, AUTH_TYPE_ type);
    bool set_auth_info(const char* token, const char* sn, AUTH_TYPE_ type);
    bool set_connect_info(const char* host1, uint16_t port1, const char* host2, uint16_t port2,
                          const char* host3, uint16_t port3, const char* host4, uint16_t port4,
                          const char* host5, uint16_t port5, const char* sn, int policy, int kind,
                          int path_mask);
    bool set_flow_statistics_info(const char* web_url, const char* user_name);
    // Logs in; callback (void(int)) gets 0 once a socket is bound, or the
    // failure. A later start_auth replaces a waiting one, which then gets
    // k_err_auth_rejected.
    void start_auth(callback_m* callback);
    int get_connect_type() const { return connect_type_.load(); }
    void set_connect_type(int type) { connect_type_.store(type); }
    // Ends the session: connections closed, queued commands and a waiting
    // login told k_err_command_closed, lists emptied, checks stopped. The
    // caller releases its reference afterwards.
    void close();

    // Command operations (any thread). Each creates its command, queues it
    // on the session strand and returns at once; answers come through the
    // callbacks. One-shot commands end themselves after their answer. The
    // stream commands are returned with a reference of the caller's, which
    // the caller gives up with close followed by release.
    void get_device_info(const bas::callback<void(PROTO_DEV_INFO_RESP_, int)>& answer);
    // A viewer of the shared stream of (channel, stream type, video type);
    // nothing is asked of the device until its request_open.
    real_time_video_command_t* open_real_time_video(
        const PROTO_OPEN_RTV_REQ_& request,
        const bas::callback<void(PROTO_OPEN_RTV_RESP_, int)>& open,
        const bas::callback<void(PROTO_FRAME_DATA_*, int)>& frames);
    // A listener of the channel's shared sound; open is answered without a
    // further request.
    real_time_audio_command_t* open_real_time_audio(
        const PROTO_OPEN_RTA_REQ_& request,
        const bas::callback<void(PROTO_OPEN_RTA_RESP_, int)>& open,
        const bas::callback<void(PROTO_FRAME_DATA_*, int)>& frames);
    talk_command_t* open_talk(const PROTO_TALK_REQ_& request, const bas::callback<void(int)>& open);
    void ptz_control(const PROTO_PTZ_REQ_& request, const bas::callback<void(int)>& done);
    void get_area_info(const bas::callback<void(PROTO_AREA_INFO_RESP_, int)>& answer);
    void set_alarm(unsigned int area_id, const char* expand, const bas::callback<void(int)>& done);
    void reset_alarm(unsigned int area_id, const char* expand,
                     const bas::callback<void(int)>& done);
    void remote_record_query(const PROTO_PLAYBACK_QUERY_REQ_& request,
                             const bas::callback<void(PROTO_PLAYBACK_QUERY_RESP_, int)>& answer);
    playback_command_t* open_remote_playback(
        const PROTO_PLAYBACK_REQ_& request,
        const bas::callback<void(PROTO_PLAYBACK_RESP_, int)>& open,
        const bas::callback<void(bool, PROTO_FRAME_DATA_*, int)>& frames);
    // Queues a command; its creation reference stays with whoever made it.
    void post_add_command(command_t* command);

    // Steps on the session strand.
    void i_set_auth_info(const session_auth_texts_t& texts);
    void i_set_connect_info(const connect_info_t& record);
    void i_set_flow_statistics_info(const std::string& web_url, const std::string& user_name);
    void i_start_auth(const bas::callback<void(int)>& callback);
    void on_auth_cb(int err, const retained<socket_r>& socket, int version, int more, int type);
    void i_bind_socket(const retained<socket_r>& socket, int version, int more);
    void i_auth_err(int err, int more, int type);
    void on_reconnect_cb();
    void i_add_command(const retained<command_t*>& command);
    void i_check_working_commands();
    bool i_dispatch(command_t* command);
    void on_cmd_close(command_t* command);
    void check_cmd_list();
    void i_check_cmd_list();
    void on_error(unsigned int n);
    void i_while_close();
    void i_fail_closed_commands(const std::vector<retained<command_t*>>& alive);

    // Shared live streams (session strand).
    void i_link_rtv_command(const retained<real_time_video_command_t*>& viewer,
                            const PROTO_OPEN_RTV_REQ_& request);
    void do_rtv_request(real_time_video_command_t* viewer, const net::net_port_header_t& header);
    void do_rtv_close(real_time_video_command_t* viewer);
    void on_rtv_response(real_time_video_command_t* master, const net::net_port_header_t& header,
                         const retained<buffer*>& body);
    void i_link_rta_command(const retained<real_time_audio_command_t*>& viewer,
                            const PROTO_OPEN_RTA_REQ_& request);
    void do_rta_request(real_time_audio_command_t* viewer, const net::net_port_header_t& header);
    void do_rta_close(real_time_audio_command_t* viewer);
    void on_rta_response(real_time_audio_command_t* master, const net::net_port_header_t& header,
                         const retained<buffer*>& body);

    // Observers for tests (session strand).
    std::size_t i_rtv_master_count() const { return rtv_masters_.size(); }

    // Active-object hooks.
    void i_while_init_slots();
    void i_while_reset_slots();

private:
    void i_start_login();
    void i_answer_auth(int code);
    bool i_should_inform() const;
    template <class Port>
    void i_place(Port* port, command_t* command);
    template <class Port>
    void i_hook_port(Port* port);
    std::vector<retained<command_t*>> i_snapshot() const;
    // A master's request went out with its placement.
    void i_on_placed(command_t* command);

    std::vector<v1_port_t*> v1_ports_;
    v2_port_t* v2_port_ = nullptr;
    bas::callback<void()> check_callback_;
    bas::callback<void(int)> pending_auth_;
    // Live-stream masters and alarm-upload switches, one reference each.
    std::vector<command_t*> rtv_masters_;
    std::vector<command_t*> rta_masters_;
    std::vector<command_t*> alarm_upload_switches_;
    std::vector<command_t*> working_commands_;
    timer_r check_timer_;
    timer_r reconnect_timer_;
    auth_info_t auth_info_;  // never logged; wiped at destruction
    connect_info_t connect_info_;
    std::atomic<int> connect_type_{0};
    int login_running_ = 0;
    bool closed_ = false;
    bas::callback<void(unsigned int)> error_slot_;
    bas::callback<void(unsigned int, int)> event_callback_;  // no receiver in this system
    session_login_t login_;
};
