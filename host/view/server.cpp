/*
 * Serves the board's web page, state, pixels and event stream over HTTP on the loopback address,
 * and passes posted actions on to the view host. The constructor registers the handlers and binds
 * the port, and serve() then handles requests until stop(). A request passes the host and token
 * check before it reaches a route. Routes keep no board state of their own and ask the view host
 * each time. The stream count and the stopping flag are atomic because handlers run on pool
 * threads.
 */
#include "host/view/server.h"

#include <httplib.h>

#include <atomic>
#include <random>
#include <stdexcept>

#include "host/view/view_host.h"

namespace vuv::view {

// It is handed over as a C string, so it must end in a zero byte and hold none before that.
extern const char page_html[];   // the page, compiled in

namespace {

// Bodies are actions of a few dozen bytes.
constexpr size_t max_body = 4096;
// Pages that may follow the events at once; each holds a thread.
constexpr int max_streams = 32;

// Differences are gathered in d over the full length, so the time taken does not show where the
// first mismatch lies. Only a difference in length returns early.
bool same_text(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

// A missing parameter gives the fallback, but one that is present and empty throws. Nine digits at
// most keep the value (up to 999999999) within 32 bits, so stoul cannot overflow; signs and spaces
// are refused as non-digits.
unsigned number_param(const httplib::Request& r, const char* name, unsigned fallback) {
    if (!r.has_param(name)) return fallback;
    const std::string v = r.get_param_value(name);
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) {
        throw std::invalid_argument(std::string(name) + " wants a number");
    }
    return static_cast<unsigned>(std::stoul(v));
}

} // namespace

struct view_server::impl {
    view_host& host;
    httplib::Server svr;
    int port = 0;
    std::string token;
    // Raised by the /events handler and lowered by the stream's release callback, or at once when
    // the page is refused.
    std::atomic<int> streams{0};
    std::atomic<bool> stopping{false};

    impl(view_host& h, std::string t) : host(h), token(std::move(t)) {}

    // Fills in the 403 answer itself when it returns false. The Host header must match exactly,
    // port included: on port 8080 "localhost:8080" passes and a bare "localhost" does not.
    bool allowed(const httplib::Request& r, httplib::Response& res) {
        const std::string host_header = r.get_header_value("Host");
        const std::string p = ":" + std::to_string(port);
        if (host_header != "127.0.0.1" + p && host_header != "localhost" + p) {
            res.status = 403;
            res.set_content("vuv view: this server answers only to 127.0.0.1" + p + "\n", "text/plain");
            return false;
        }
        // A token parameter wins over the header, even if it is empty.
        const std::string given = r.has_param("token") ? r.get_param_value("token") : r.get_header_value("X-Vuv-Token");
        if (!same_text(given, token)) {
            res.status = 403;
            res.set_content("vuv view: the token is missing or wrong; use the address vuv view printed\n", "text/plain");
            return false;
        }
        return true;
    }

    void routes() {
        svr.set_payload_max_length(max_body);
        // Open streams can take up max_streams threads; the eight extra keep the other routes
        // answering meanwhile.
        svr.new_task_queue = [] { return new httplib::ThreadPool(max_streams + 8); };
        svr.set_pre_routing_handler([this](const httplib::Request& r, httplib::Response& res) {
            if (!allowed(r, res)) return httplib::Server::HandlerResponse::Handled;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // Handlers that set their own error text keep it; only an empty body is filled in.
        svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.body.empty()) {
                res.set_content(res.status == 404 ? "vuv view: no such page\n" : "vuv view: bad request\n",
                                "text/plain");
            }
        });
        svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content("vuv view: the request failed\n", "text/plain");
        });
        svr.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(page_html, "text/html; charset=utf-8");
        });
        svr.Get("/state", [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(host.state_json(), "application/json");
        });
        // Both corners are inclusive, and without parameters the whole board is sent.
        svr.Get("/pixels", [this](const httplib::Request& r, httplib::Response& res) {
            unsigned x0 = 0, x1 = 0, y0 = 0, y1 = 0;
            try {
                x0 = number_param(r, "x0", 0);
                x1 = number_param(r, "x1", host.width() - 1);
                y0 = number_param(r, "y0", 0);
                y1 = number_param(r, "y1", host.height() - 1);
            } catch (const std::invalid_argument& e) {
                res.status = 400;
                return res.set_content(std::string("vuv view: ") + e.what() + "\n", "text/plain");
            }
            // With x0 <= x1 and x1 < width, x0 needs no bound of its own; the same holds for y.
            if (y0 > y1 || y1 >= host.height() || x0 > x1 || x1 >= host.width()) {
                res.status = 400;
                return res.set_content("vuv view: a rectangle within 0..0 and " + std::to_string(host.width() - 1) +
                                           ".." + std::to_string(host.height() - 1) + ", first corner first\n",
                                       "text/plain");
            }
            res.set_header("Cache-Control", "no-store");
            res.set_content(host.pixels(x0, y0, x1, y1), "application/octet-stream");
        });
        svr.Post("/action", [this](const httplib::Request& r, httplib::Response& res) {
            const std::string why = host.post(r.body);
            if (why.empty()) return res.set_content("", "text/plain");
            // The status depends on this exact wording from post(), so the two must change
            // together.
            res.status = why == "too many actions waiting" ? 429 : 400;
            res.set_content("vuv view: " + why + "\n", "text/plain");
        });
        svr.Get("/events", [this](const httplib::Request& r, httplib::Response& res) {
            uint64_t since = 0;
            try {
                since = number_param(r, "since", 0);
            } catch (const std::invalid_argument& e) {
                res.status = 400;
                return res.set_content(std::string("vuv view: ") + e.what() + "\n", "text/plain");
            }
            // Counting before testing keeps two simultaneous requests from both taking the last
            // place.
            if (++streams > max_streams) {
                --streams;
                res.status = 503;
                return res.set_content("vuv view: too many pages follow this board\n", "text/plain");
            }
            res.set_header("Cache-Control", "no-store");
            // The provider runs again and again after this handler has returned, so its position
            // in the events lives on the heap, shared with the lambda.
            auto seq = std::make_shared<uint64_t>(since);
            res.set_chunked_content_provider(
                "text/event-stream",
                [this, seq](size_t, httplib::DataSink& sink) {
                    if (stopping) return false;
                    const std::vector<event> got = host.events_after(*seq, std::chrono::milliseconds(10000));
                    // Checked again because a stop may have come during the wait.
                    if (stopping || host.stopped()) return false;
                    std::string chunk;
                    // A line starting with a colon is a comment in an event stream, which the page
                    // ignores. Writing it also reveals a closed connection when no events come.
                    if (got.empty()) chunk = ": still here\n\n";
                    for (const event& e : got) {
                        // The blank line ends an event, so the JSON must be a single line.
                        chunk += "data: " + e.json + "\n\n";
                        *seq = e.seq;
                    }
                    // A page that has gone away ends the stream here.
                    return sink.write(chunk.data(), chunk.size());
                },
                [this](bool) { --streams; });
        });
    }
};

// An empty token is replaced by a random one, so a request without a token never matches. The port
// is stored once bound, since both the Host check and url() need the real number, also when 0 let
// the system choose.
view_server::view_server(view_host& host, int port, std::string token)
    : p_(std::make_unique<impl>(host, token.empty() ? make_token() : std::move(token))) {
    p_->routes();
    if (port == 0) {
        p_->port = p_->svr.bind_to_any_port("127.0.0.1");
        if (p_->port < 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    } else {
        if (!p_->svr.bind_to_port("127.0.0.1", port)) {
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + " (in use?)");
        }
        p_->port = port;
    }
}

view_server::~view_server() { stop(); }

int view_server::port() const { return p_->port; }
const std::string& view_server::token() const { return p_->token; }
std::string view_server::url() const {
    return "http://127.0.0.1:" + std::to_string(p_->port) + "/?token=" + p_->token;
}

// Blocks until stop() is called from another thread, and must have returned before the object is
// destroyed.
void view_server::serve() { p_->svr.listen_after_bind(); }

void view_server::stop() {
    // Set first, so that streams end at their next check instead of waiting for more events.
    p_->stopping = true;
    p_->svr.stop();
}

// Four draws of eight hex digits give 32 characters. Each draw is written lowest digit first:
// 0x1234abcd becomes "dcba4321".
std::string view_server::make_token() {
    std::random_device rd;
    static const char digits[] = "0123456789abcdef";
    std::string t;
    for (int i = 0; i < 4; ++i) {
        uint32_t v = rd();
        for (int k = 0; k < 8; ++k, v >>= 4) t += digits[v & 15];
    }
    return t;
}

} // namespace vuv::view
