#include "bas/net/socket.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "bas/buffer.h"
#include "bas/net/name_lookup.h"
#include "bas/net/net_error.h"

namespace {

using boost::asio::ip::tcp;
using hook_kind = socket_t::hook_kind;

// The completion of one asynchronous operation. From the start of the
// operation until its report it owns a reference to the object (so the
// object outlives the operation), one to the per-call callback when one was
// given and, for send_buffer, one to the chain. Asio moves the handler from
// step to step of a composed read or write and destroys each one moved from,
// several times an operation: the three references therefore travel as one
// set of plain pointers, so that a move copies them and a moved-from
// completion costs a single test to destroy. The completion step takes them
// over and drops each at its point of the report.
class completion_t {
public:
    completion_t(socket_t* self, callback_m* done, buffer* chain, hook_kind kind)
        : self_(self), done_(done), chain_(chain), kind_(kind), closes_at_start_(self->closes()) {
        self_->retain();
        if (done_) callback_m_retain(done_);
        if (chain_) chain_->retain();
    }
    completion_t(completion_t&& o) noexcept
        : self_(std::exchange(o.self_, nullptr)),
          done_(o.done_),
          chain_(o.chain_),
          kind_(o.kind_),
          closes_at_start_(o.closes_at_start_),
          continuation_(o.continuation_) {}
    completion_t(const completion_t&) = delete;
    completion_t& operator=(const completion_t&) = delete;
    completion_t& operator=(completion_t&&) = delete;
    // Reached with the references still held only when the operation never
    // completes (the event loop is destroyed with it pending).
    ~completion_t() {
        if (self_) i_drop();
    }

    void operator()(boost::system::error_code ec, std::size_t bytes) {
        socket_t* self = std::exchange(self_, nullptr);
        // A read or write of several steps that the owner's close caught
        // between two steps finds the stream closed when it starts the next
        // one: that is the owner's own close, which it tells by k_err_aborted
        // alone, not a failure of the connection.
        if (ec == boost::asio::error::bad_descriptor && self->closes() != closes_at_start_)
            ec = boost::asio::error::operation_aborted;
        self->i_on_complete(kind_, done_, chain_, ec, bytes);
        self->release();
    }

    bool continuation() const { return continuation_; }
    void set_continuation(bool on) { continuation_ = on; }

private:
    void i_drop() {
        if (done_) callback_m_release(done_);
        if (chain_) chain_->release();
        std::exchange(self_, nullptr)->release();
    }

    socket_t* self_;
    callback_m* done_;
    buffer* chain_;
    hook_kind kind_;
    uint32_t closes_at_start_;
    bool continuation_ = false;
};

using bound_completion_t = boost::asio::executor_binder<completion_t, bas::net_executor_t>;

// The completion wrapped in the object's strand as it is now. An operation
// started from a handler already running on that strand (the report of the
// previous one, which is how a socket's users chain their sends and
// receives) continues the work of that thread: when it completes at once
// (the bytes were already there to read, or the stream took the whole
// write), the event loop then keeps its completion on this thread instead of
// queueing it for any thread and waking another one, which would only wait
// for the strand this thread holds.
bound_completion_t on_strand(const bas::net_executor_t& strand, completion_t&& c) {
    c.set_continuation(strand.running_in_this_thread());
    return boost::asio::bind_executor(strand, std::move(c));
}

// Found through the completion, an argument of the binder's type.
bool asio_handler_is_continuation(bound_completion_t* handler) {
    return handler->get().continuation();
}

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
        // Chains of byte blocks, with nested buffers read from their start,
        // are walked link by link; anything else (a reader's start offset)
        // goes through the iterator, which knows every case.
        if (buf->start_offset() == 0 && add_blocks(buf->head(), buf->total_length())) return;
        count_ = 0;
        spilled_.clear();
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

    // The first limit bytes of the chain at b, as the iterator reads them: a
    // nested block covers the bytes its buffer had when it was appended.
    // False when the chain needs the iterator.
    bool add_blocks(const block* b, int64_t limit) {
        for (; b && limit > 0; b = b->next) {
            const int32_t length = static_cast<int32_t>(std::min<int64_t>(b->length(), limit));
            if (length <= 0) continue;
            if (b->kind == block::k_nested) {
                const buffer* nested = static_cast<const buffer*>(b->data);
                if (b->start != 0 || nested->start_offset() != 0) return false;
                if (!add_blocks(nested->head(), length)) return false;
            } else {
                add(Piece(static_cast<char*>(b->data) + b->start,
                          static_cast<std::size_t>(length)));
            }
            limit -= length;
        }
        return true;
    }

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
    closes_.fetch_add(1, std::memory_order_release);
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
        on_strand(strand_svc(), completion_t(this, done, nullptr, hook_kind::send)));
}

void socket_t::send_buffer(buffer* buf, callback_m* done) {
    if (!stream_) return i_report_no_stream(hook_kind::send, done);
    // Held by the completion, so the caller may release the chain at once.
    completion_t c(this, done, buf, hook_kind::send);
    const piece_list<boost::asio::const_buffer> pieces(buf);
    const std::size_t n = static_cast<std::size_t>(pieces.end() - pieces.begin());
    // A message is a header and a body, or one block: Asio writes one or two
    // pieces on paths of their own, which a list of any length does not take.
    if (n == 2) {
        const std::array<boost::asio::const_buffer, 2> two{pieces.begin()[0], pieces.begin()[1]};
        boost::asio::async_write(*stream_, two, on_strand(strand_svc(), std::move(c)));
    } else if (n == 1) {
        boost::asio::async_write(*stream_, pieces.begin()[0],
                                 on_strand(strand_svc(), std::move(c)));
    } else {
        boost::asio::async_write(*stream_, pieces, on_strand(strand_svc(), std::move(c)));
    }
}

void socket_t::recv(void* data, uint32_t size, callback_m* done) {
    if (!stream_) return i_report_no_stream(hook_kind::recv, done);
    boost::asio::async_read(
        *stream_, boost::asio::buffer(data, size),
        on_strand(strand_svc(), completion_t(this, done, nullptr, hook_kind::recv)));
}

void socket_t::recv_some(void* data, uint32_t size, callback_m* done) {
    get_sock().async_read_some(
        boost::asio::buffer(data, size),
        on_strand(strand_svc(), completion_t(this, done, nullptr, hook_kind::recv)));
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

namespace {

// Runs report on its own strand. The completion step is a handler of its own,
// started by the event loop and never from inside another callback, so when
// it already runs serialised with the report's strand (the caller put the
// socket and its callback on one strand, as it should), a post would only
// queue the report behind other work and cost a block and a wake-up: the
// report is then called at once, in the order the completions come. A report
// for another strand is posted there, as emit does.
template <class Report, class... A>
void report_on_its_strand(const Report& report, A... a) {
    const strand_r on = report.get_strand();
    if (!on || bas::net_executor_of(on).running_in_this_thread())
        report.call(a...);
    else
        report.i_post(on, a...);
}

}  // namespace

void socket_t::i_on_complete(hook_kind kind, callback_m* done, buffer* chain,
                             const boost::system::error_code& ec, std::size_t bytes) {
    const unsigned int error = static_cast<unsigned int>(net_error_value(ec));
    const unsigned int moved = static_cast<unsigned int>(bytes);
    if (done) {
        // Takes over the reference of the start, dropped right after the
        // report.
        report_t report;
        report.i_attach(done);
        report_on_its_strand(report, error, moved);
    } else if (const report_t& installed = kind == hook_kind::send ? send_hook_ : recv_hook_;
               installed.get_handle()) {
        // A copy shares the hook's block, so the hook may be replaced while
        // the report runs or is queued on the hook's strand.
        const report_t hook(installed);
        report_on_its_strand(hook, error, moved);
    }
    if (chain) chain->release();
    if (error != 0 && error_hook_.get_handle()) {
        const bas::callback<void(unsigned int)> on_error(error_hook_);
        report_on_its_strand(on_error, error);
    }
}

// Without a stream there is nothing to start; the caller still gets its one
// report, through the same path as a failed operation.
void socket_t::i_report_no_stream(hook_kind kind, callback_m* done) {
    completion_t c(this, done, nullptr, kind);
    strand_svc().post([c = std::move(c)]() mutable { c(boost::asio::error::bad_descriptor, 0); },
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
