/*
 * Turns the command line into a machine, a host that runs the file and a server that shows it,
 * then waits to be told to end. The machine's words are gathered first and laid over those from a
 * script's first line, and only then is the machine built. Afterwards the host and the server work
 * on threads of their own while the calling thread sleeps in sigwait; a signal makes it stop the
 * host, then the server, and return.
 */
#include "host/view/view_command.h"

#include <pthread.h>
#include <signal.h>

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/host_options.h"
#include "host/view/server.h"
#include "host/view/view_host.h"

namespace vuv::view {

namespace {

const std::string view_usage = std::string("usage: vuv view [--port N] [--paused] FILE.vuv|FILE.dxf\n          ") +
                               host::machine_options_usage + "\n";

bool is_drawing(const std::string& f) {
    return f.size() >= 4 && (f.compare(f.size() - 4, 4, ".dxf") == 0 || f.compare(f.size() - 4, 4, ".DXF") == 0);
}

} // namespace

int view_command(int argc, char** argv) {
    std::vector<std::string> machine_words;
    host::machine_options given;
    view_options o;
    int port = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // The parser may move i on over an option's value, so the words from `first` to i are kept
        // together for the second parse below.
        const int first = i;
        if (host::parse_machine_option(argc, argv, i, given)) {
            machine_words.insert(machine_words.end(), argv + first, argv + i + 1);
            continue;
        }
        if (a == "--port") {
            const std::string v = host::option_value(argc, argv, i);
            // The length test stands before std::stoi, which throws an exception of its own on a
            // long run of digits. With five digits at most, 70000 reaches the range test and is
            // refused there, while 0 passes.
            if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(v) > 65535) {
                throw std::runtime_error("--port wants a number from 0 to 65535, not " + v);
            }
            port = std::stoi(v);
        } else if (a == "--paused") {
            o.paused = true;
        } else if (!a.empty() && a[0] == '-') {
            throw std::runtime_error("unknown option " + a + "\n" + view_usage);
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            throw std::runtime_error("one file at a time");
        }
    }
    if (o.file.empty()) throw std::runtime_error("no script or drawing given\n" + view_usage);
    if (!given.png_path.empty()) throw std::runtime_error("vuv view shows the screen; --png belongs to vuv run and vuv plot");

    // A script names the machine it was made for on its first line, as for
    // vuv run; the command line has the last word.
    host::machine_options mo;
    if (!is_drawing(o.file)) {
        std::ifstream f(o.file, std::ios::binary);
        if (!f) throw std::runtime_error("cannot read " + o.file);
        std::string first_line;
        std::getline(f, first_line);
        try {
            host::apply_script_options(first_line, mo);
        } catch (const std::runtime_error& e) {
            std::cerr << o.file << ":1: " << e.what() << "\n";
            return 1;
        }
    }
    // Parsed a second time, now over the script's own options; `given` served to recognise the
    // words and to look for a PNG path.
    host::parse_machine_options(machine_words, mo);
    o.machine = std::move(mo);

    // The signals that end the server are taken by this thread alone, so
    // the server's threads and the machine's never see them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    // Done before the host and the server are made, since a thread inherits the signal mask of the
    // one that creates it.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    std::unique_ptr<view_host> h;
    try {
        h = std::make_unique<view_host>(o);
    } catch (const std::runtime_error& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    // The port is bound before h->start(), so a port that cannot be had ends the command before
    // the script has run a line.
    view_server server(*h, port);
    h->start();
    std::thread serving([&] { server.serve(); });
    std::cout << "vuv view: " << server.url() << std::endl;
    int sig = 0;
    sigwait(&ending, &sig);
    // The host goes first: its stop wakes readers waiting in events_after, who would otherwise sit
    // out their wait while the server is being stopped.
    h->stop();
    server.stop();
    serving.join();
    std::cerr << "vuv view: stopped\n";
    return 0;
}

} // namespace vuv::view
