// The local HTTP server of `vuv view`: one page and the few requests it
// makes, served on 127.0.0.1 to whoever holds the token.
//
// Every request must carry the token (in the query as token=..., or in the
// header X-Vuv-Token) and a Host header naming this server as 127.0.0.1 or
// localhost with its port: other pages a browser has open cannot reach it,
// not even through a name that resolves to 127.0.0.1. No path reaches the
// file system; no CORS header is sent.
#pragma once
#include <memory>
#include <string>

namespace vuv::view {

class view_host;

class view_server {
public:
    // Binds 127.0.0.1:port (0: a free port). Throws std::runtime_error when
    // the port cannot be had.
    view_server(view_host& host, int port, std::string token = {});
    ~view_server();
    view_server(const view_server&) = delete;
    view_server& operator=(const view_server&) = delete;

    int port() const;
    const std::string& token() const;
    std::string url() const;   // http://127.0.0.1:PORT/?token=TOKEN

    // Serves until stop(); runs on the calling thread.
    void serve();
    void stop();

    // A fresh random token: 32 hex digits.
    static std::string make_token();

private:
    struct impl;
    std::unique_ptr<impl> p_;
};

} // namespace vuv::view
