#include "bas/net/socket.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <climits>
#include <memory>
#include <vector>

#include "bas/buffer.h"
#include "bas/net/name_lookup.h"
#include "bas/net/net_error.h"

namespace {

using boost::asio::ip::tcp;
using hook_kind = socket_t::hook_kind;

// The completion of one asynchronous operation: holds the object, the
// per-call callback and (send_buffer) the chain until the report has run.
struct completion_t {
    retained<socket_t*> self;
    socket_t::report_t done;
    retained<buffer*> chain;
    hook_kind kind;

    void operator()(const boost::system::error_code& ec, std::size_t bytes) {
        self.get()->i_on_complete(kind, done, ec, bytes);
    }
};

// The contiguous pieces of a chain in order, pointing into its blocks. A
// chain of a header and a body, or a few more blocks, fits the list itself,
// so that sending a message allocates nothing; longer chains spill into the
// heap. A buffer sequence as Asio reads one: its operations keep a copy and
// walk it by position.
template <class Piece>
class piece_list {
public:
    explicit piece_list(buffer* buf) {
        if (!buf) return;
        buffer_iterator it(buf, 0);
        for (;;) {
            void* data = nullptr;
            int length = 0;
            it.peek_data(&data, &length);
            if (!data || length <= 0) break;
            add(Piece(data, static_cast<std::size_t>(length)));
            it.advance(length);
        }
    }
    const Piece* begin() const { return spilled_.empty() ? inline_.data() : spilled_.data(); }
    const Piece* end() const { return begin() + count_; }

private:
    static constexpr std::size_t k_inline_pieces = 8;

    void add(const Piece& p) {
        if (count_ < k_inline_pieces) {
            inline_[count_++] = p;
            return;
        }
        if (spilled_.empty()) spilled_.assign(inline_.begin(), inline_.end());
        spilled_.push_back(p);
        ++count_;
    }

    std::array<Piece, k_inline_pieces> inline_{};
    std::vector<Piece> spilled_;
    std::size_t count_ = 0;
};

void shut_and_close(tcp::socket& s) {
    boost::system::error_code ignored;
    // Pending operations are taken off the stream first: the shutdown would
    // otherwise race to end them with end of stream or a reset, and their
    // owners tell a close they made themselves by k_err_aborted alone.
    s.cancel(ignored);
    s.shutdown(tcp::socket::shutdown_both, ignored);
    s.close(ignored);
}

}  // namespace

socket_t::~socket_t() {
    if (stream_) shut_and_close(*stream_);
}

void socket_t::attach_socket(int fd) {
    if (stream_) return;
    int on = 1;
    ::ioctl(fd, FIONBIO, &on);
    auto s = std::make_unique<stream_t>(get_asio_service());
    boost::system::error_code ec;
    s->assign(tcp::v4(), fd, ec);
    if (ec) return;  // not taken: the caller keeps fd
    stream_ = std::move(s);
}

void socket_t::close_socket() {
    if (stream_) shut_and_close(*stream_);
}

void socket_t::get_peer_addr(char* text, uint16_t* port) {
    boost::system::error_code ec = boost::asio::error::not_connected;
    tcp::endpoint peer;
    if (stream_) peer = stream_->remote_endpoint(ec);
    if (port) *port = ec ? 0 : peer.port();
    net_copy_address_text(
        ec ? boost::asio::ip::address(boost::asio::ip::address_v4::any()) : peer.address(), text,
        k_address_text_size);
}

void socket_t::set_no_delay(bool on) {
    boost::system::error_code ignored;
    if (stream_) stream_->set_option(tcp::no_delay(on), ignored);
}

void socket_t::set_send_buffer_size(uint32_t bytes) {
    boost::system::error_code ignored;
    const int n = static_cast<int>(std::min<uint32_t>(bytes, INT_MAX));
    if (stream_) stream_->set_option(boost::asio::socket_base::send_buffer_size(n), ignored);
}

void socket_t::set_send_low_watermark(uint32_t bytes) {
    // Linux refuses SO_SNDLOWAT (ENOPROTOOPT); like a refused size, nothing
    // can be reported through this slot, so the refusal is dropped.
    boost::system::error_code ignored;
    const int n = static_cast<int>(std::min<uint32_t>(bytes, INT_MAX));
    if (stream_) stream_->set_option(boost::asio::socket_base::send_low_watermark(n), ignored);
}

uint32_t socket_t::write(void* data, uint32_t size) {
    if (!stream_) return 0;
    boost::system::error_code ec;
    return static_cast<uint32_t>(boost::asio::write(*stream_, boost::asio::buffer(data, size), ec));
}

uint32_t socket_t::write_buffer(buffer* buf) {
    if (!stream_) return 0;
    boost::system::error_code ec;
    return static_cast<uint32_t>(
        boost::asio::write(*stream_, piece_list<boost::asio::const_buffer>(buf), ec));
}

uint32_t socket_t::read(void* data, uint32_t size) {
    if (!stream_) return 0;
    boost::system::error_code ec;
    return static_cast<uint32_t>(boost::asio::read(*stream_, boost::asio::buffer(data, size), ec));
}

uint32_t socket_t::read_buffer(buffer* buf) {
    if (!stream_) return 0;
    boost::system::error_code ec;
    return static_cast<uint32_t>(
        boost::asio::read(*stream_, piece_list<boost::asio::mutable_buffer>(buf), ec));
}

uint32_t socket_t::read_some(void* data, uint32_t size) {
    if (!stream_) return 0;
    boost::system::error_code ec;
    return static_cast<uint32_t>(stream_->read_some(boost::asio::buffer(data, size), ec));
}

void socket_t::send(void* data, uint32_t size, callback_m* done) {
    if (!stream_) return i_report_no_stream(hook_kind::send, done);
    boost::asio::async_write(
        *stream_, boost::asio::buffer(data, size),
        boost::asio::bind_executor(strand_svc(),
                                   completion_t{this, report_t(done), {}, hook_kind::send}));
}

void socket_t::send_buffer(buffer* buf, callback_m* done) {
    if (!stream_) return i_report_no_stream(hook_kind::send, done);
    // Held by the completion, so the caller may release the chain at once.
    completion_t c{this, report_t(done), retained<buffer*>(buf), hook_kind::send};
    const piece_list<boost::asio::const_buffer> pieces(buf);
    const std::size_t n = static_cast<std::size_t>(pieces.end() - pieces.begin());
    // A message is a header and a body, or one block: Asio writes one or two
    // pieces on paths of their own, which a list of any length does not take.
    if (n == 2) {
        const std::array<boost::asio::const_buffer, 2> two{pieces.begin()[0], pieces.begin()[1]};
        boost::asio::async_write(*stream_, two,
                                 boost::asio::bind_executor(strand_svc(), std::move(c)));
    } else if (n == 1) {
        boost::asio::async_write(*stream_, pieces.begin()[0],
                                 boost::asio::bind_executor(strand_svc(), std::move(c)));
    } else {
        boost::asio::async_write(*stream_, pieces,
                                 boost::asio::bind_executor(strand_svc(), std::move(c)));
    }
}

void socket_t::recv(void* data, uint32_t size, callback_m* done) {
    if (!stream_) return i_report_no_stream(hook_kind::recv, done);
    boost::asio::async_read(
        *stream_, boost::asio::buffer(data, size),
        boost::asio::bind_executor(strand_svc(),
                                   completion_t{this, report_t(done), {}, hook_kind::recv}));
}

void socket_t::recv_some(void* data, uint32_t size, callback_m* done) {
    get_sock().async_read_some(
        boost::asio::buffer(data, size),
        boost::asio::bind_executor(strand_svc(),
                                   completion_t{this, report_t(done), {}, hook_kind::recv}));
}

callback_m* socket_t::hook_on_send(callback_m* hook) {
    send_hook_ = report_t(hook);
    return send_hook_;
}

callback_m* socket_t::hook_on_recv(callback_m* hook) {
    recv_hook_ = report_t(hook);
    return recv_hook_;
}

callback_m* socket_t::hook_on_error(callback_m* hook) {
    error_hook_ = bas::callback<void(unsigned int)>(hook);
    return error_hook_;
}

socket_t::stream_t& socket_t::get_sock() {
    if (!stream_) stream_ = std::make_unique<stream_t>(get_asio_service());
    return *stream_;
}

boost::asio::io_context& socket_t::get_asio_service() {
    return strand_io_service(get_strand());
}

bas::net_executor_t socket_t::strand_svc() {
    return bas::net_executor_of(get_strand());
}

void socket_t::i_on_complete(hook_kind kind, const report_t& done,
                             const boost::system::error_code& ec, std::size_t bytes) {
    const unsigned int error = static_cast<unsigned int>(net_error_value(ec));
    const unsigned int moved = static_cast<unsigned int>(bytes);
    if (done.get_handle()) {
        done.emit(error, moved);
    } else {
        // A copy shares the hook's block, so the hook may be replaced while
        // the report is queued on the hook's strand.
        const report_t hook(kind == hook_kind::send ? send_hook_ : recv_hook_);
        hook.emit(error, moved);
    }
    if (error != 0) {
        const bas::callback<void(unsigned int)> on_error(error_hook_);
        on_error.emit(error);
    }
}

// Without a stream there is nothing to start; the caller still gets its one
// report, through the same path as a failed operation.
void socket_t::i_report_no_stream(hook_kind kind, callback_m* done) {
    completion_t c{this, report_t(done), {}, kind};
    strand_svc().post([c]() mutable { c(boost::asio::error::bad_descriptor, 0); },
                      std::allocator<void>());
}

namespace {

template <class T>
struct _bio_binder_socket_ {
    static T* self(void* obj) { return static_cast<T*>(obj); }
    static void attach_socket(void* obj, int fd) { self(obj)->attach_socket(fd); }
    static void close_socket(void* obj) { self(obj)->close_socket(); }
    static void get_peer_addr(void* obj, char* text, uint16_t* port) {
        self(obj)->get_peer_addr(text, port);
    }
    static void set_no_delay(void* obj, bool on) { self(obj)->set_no_delay(on); }
    static void set_send_buffer_size(void* obj, uint32_t n) { self(obj)->set_send_buffer_size(n); }
    static void set_send_low_watermark(void* obj, uint32_t n) {
        self(obj)->set_send_low_watermark(n);
    }
    static uint32_t write(void* obj, void* data, uint32_t size) {
        return self(obj)->write(data, size);
    }
    static uint32_t write_buffer(void* obj, buffer* buf) { return self(obj)->write_buffer(buf); }
    static uint32_t read(void* obj, void* data, uint32_t size) {
        return self(obj)->read(data, size);
    }
    static uint32_t read_buffer(void* obj, buffer* buf) { return self(obj)->read_buffer(buf); }
    static uint32_t read_some(void* obj, void* data, uint32_t size) {
        return self(obj)->read_some(data, size);
    }
    static void send(void* obj, void* data, uint32_t size, callback_m* done) {
        self(obj)->send(data, size, done);
    }
    static void send_buffer(void* obj, buffer* buf, callback_m* done) {
        self(obj)->send_buffer(buf, done);
    }
    static void recv(void* obj, void* data, uint32_t size, callback_m* done) {
        self(obj)->recv(data, size, done);
    }
    static void recv_some(void* obj, void* data, uint32_t size, callback_m* done) {
        self(obj)->recv_some(data, size, done);
    }
    static callback_m* hook_on_send(void* obj, callback_m* h) { return self(obj)->hook_on_send(h); }
    static callback_m* hook_on_recv(void* obj, callback_m* h) { return self(obj)->hook_on_recv(h); }
    static callback_m* hook_on_error(void* obj, callback_m* h) {
        return self(obj)->hook_on_error(h);
    }
};

active_class_record_t<socket_vtbl_t> g_socket_record;

}  // namespace

vtbl_m* fill_socket_tables() {
    using b = _bio_binder_socket_<socket_t>;
    socket_vtbl_t& t = g_socket_record.intf;
    vtbl_header_init(t.hdr, socket_r::k_uid);
    t.attach_socket = &b::attach_socket;
    t.close_socket = &b::close_socket;
    t.get_peer_addr = &b::get_peer_addr;
    t.set_no_delay = &b::set_no_delay;
    t.set_send_buffer_size = &b::set_send_buffer_size;
    t.set_send_low_watermark = &b::set_send_low_watermark;
    t.write = &b::write;
    t.write_buffer = &b::write_buffer;
    t.read = &b::read;
    t.read_buffer = &b::read_buffer;
    t.read_some = &b::read_some;
    t.send = &b::send;
    t.send_buffer = &b::send_buffer;
    t.recv = &b::recv;
    t.recv_some = &b::recv_some;
    t.hook_on_send = &b::hook_on_send;
    t.hook_on_recv = &b::hook_on_recv;
    t.hook_on_error = &b::hook_on_error;
    fill_object_table<socket_t>(g_socket_record);
    fill_active_object_table<socket_t>(g_socket_record);
    return &t.hdr;
}
