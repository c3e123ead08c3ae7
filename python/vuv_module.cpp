// The Python module `vuv`: the host session of the C++ library with Python's
// own types — numbers, str and bytes for buffers, lists for word lists,
// dicts for results, bytes (or a NumPy array) for the picture.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <tuple>

#include <vuv/vuv.h>

namespace py = pybind11;

namespace {

// Anything that is an integer (int, bool, NumPy's integers), not a float.
bool is_integer(const py::handle& v) {
    return py::isinstance<py::int_>(v) || (!py::isinstance<py::float_>(v) && PyIndex_Check(v.ptr()));
}

long long integer_of(const py::handle& v) {
    try {
        return py::reinterpret_steal<py::int_>(PyNumber_Index(v.ptr())).cast<long long>();
    } catch (const py::cast_error&) {
        throw vuv::error("a word: " + py::str(v).cast<std::string>() + " is outside -32768..65535");
    }
}

// A Python value as a slot argument: an integer a word, str text (one byte
// a character, Latin-1), bytes-like exactly those bytes, a list or tuple of
// integers 16-bit words, vuv.text(...) text given as bytes.
vuv::arg to_arg(const py::handle& v) {
    if (py::isinstance<vuv::arg>(v)) return v.cast<vuv::arg>();
    if (is_integer(v)) return vuv::arg(integer_of(v));
    if (py::isinstance<py::str>(v)) {
        PyObject* b = PyUnicode_AsLatin1String(v.ptr());
        if (b == nullptr) {
            PyErr_Clear();
            throw py::value_error("text is one byte a character (Latin-1); pass bytes or vuv.text(bytes) for others: " +
                                  py::repr(v).cast<std::string>());
        }
        return vuv::arg::text(py::reinterpret_steal<py::bytes>(b).cast<std::string>());
    }
    if (py::isinstance<py::bytes>(v) || py::isinstance<py::bytearray>(v) || py::isinstance<py::memoryview>(v)) {
        PyObject* b = PyBytes_FromObject(v.ptr());
        if (b == nullptr) throw py::error_already_set();
        const std::string s = py::reinterpret_steal<py::bytes>(b).cast<std::string>();
        return vuv::arg::bytes({s.begin(), s.end()});
    }
    if (py::isinstance<py::list>(v) || py::isinstance<py::tuple>(v)) {
        std::vector<long long> words;
        for (const py::handle& w : v) {
            if (!is_integer(w)) throw py::type_error("a word list holds ints, not " + py::repr(w).cast<std::string>());
            words.push_back(integer_of(w));
        }
        return vuv::arg::words(words);
    }
    throw py::type_error("a slot argument is an int, str, bytes or a list of ints, not " +
                         py::str(py::type::of(v).attr("__name__")).cast<std::string>());
}

vuv::arg text_arg(const py::object& v) {
    if (py::isinstance<py::str>(v)) return to_arg(v);
    if (!py::isinstance<py::bytes>(v) && !py::isinstance<py::bytearray>(v)) throw py::type_error("vuv.text takes str or bytes");
    const std::vector<uint8_t> d = to_arg(v).data();
    return vuv::arg::text(std::string(d.begin(), d.end()));
}

// "ax" and "dx", then what the slot gave back by name; a far pointer the
// slot returns is "ptr": (segment, offset).
py::dict result_dict(const vuv::call_result& r) {
    py::dict d;
    d["ax"] = r.ax;
    d["dx"] = r.dx;
    for (const auto& [name, value] : r.outputs) {
        if (name == "ptr") d["ptr"] = py::make_tuple(r.dx, r.ax);
        else d[py::str(name)] = value;
    }
    return d;
}

vuv::call_result call_slot(vuv::session& s, const py::object& slot, const py::args& args) {
    std::vector<vuv::arg> passed;
    for (const py::handle& a : args) passed.push_back(to_arg(a));
    if (py::isinstance<py::str>(slot)) return s.call(slot.cast<std::string>(), passed);
    if (py::isinstance<py::int_>(slot)) {
        const long long n = slot.cast<long long>();
        if (n < 0 || n > 0xFFFF) throw vuv::error("no slot " + std::to_string(n) + " (slots are 0 to " + std::to_string(vuv::slots().size() - 1) + ")");
        return s.call(static_cast<unsigned>(n), passed);
    }
    throw py::type_error("a slot is named by its name or its number");
}

const char* kind_name(vuv::slot_param::kind k) {
    using K = vuv::slot_param::kind;
    switch (k) {
    case K::word: return "word";
    case K::lstr: return "lstr";
    case K::cstr: return "cstr";
    case K::data: return "data";
    case K::out_word: return "out_word";
    case K::out_byte: return "out_byte";
    case K::out_band: return "out_band";
    }
    return "word";
}

py::dict slot_dict(const vuv::slot_info& s) {
    py::list params;
    for (const vuv::slot_param& p : s.params) params.append(py::make_tuple(p.name, kind_name(p.type)));
    py::dict d;
    d["number"] = s.number;
    d["name"] = s.name;
    d["params"] = params;
    d["signature"] = s.signature();
    return d;
}

vuv::session make_session(const py::object& board, bool refuses_read, uint16_t sends, uint8_t bios_mode,
                          const std::string& cpu, const py::object& image, bool handshake) {
    vuv::session_options o;
    if (board.is_none()) {
        o.board.reset();
    } else {
        o.board = vuv::board_options::parse(board.cast<std::string>());
        o.board->refuses_read = refuses_read;
        o.board->sends = sends;
    }
    o.bios_mode = bios_mode;
    o.cpu = cpu;
    if (!image.is_none()) {
        const std::string b = py::bytes(image).cast<std::string>();
        if (b.empty()) throw py::value_error("an empty image (image=None loads the built-in one)");
        o.image.assign(b.begin(), b.end());
    }
    o.handshake = handshake;
    return vuv::session(o);
}

} // namespace

PYBIND11_MODULE(vuv, m) {
    m.doc() = "The VUV display driver on a simulated PC, driven as a CAD host drives it.";
    py::register_exception<vuv::error>(m, "Error", PyExc_RuntimeError);

    py::class_<vuv::arg>(m, "Arg", "A slot argument made by vuv.text()");
    m.def("text", &text_arg, py::arg("data"),
          "Text given as str or bytes: the host adds the length byte or the NUL the slot's parameter takes "
          "(plain bytes are passed exactly as they are).");
    m.def("help", &vuv::help, py::arg("name"),
          "The reference entry of a slot (name or number) or host command: signature, what it does, "
          "its arguments' meanings and values, an example; '' when nothing is called that.");
    m.def("cpus", &vuv::cpus, "The cpu choices a session takes: 'native' and 'x86' (the genuine image on an emulated 386).");
    m.def("slots", [] {
        py::list l;
        for (const vuv::slot_info& s : vuv::slots()) l.append(slot_dict(s));
        return l;
    }, "Every slot: number, name, params [(name, kind)] in push order, signature.");

    py::class_<vuv::session> session(m, "Session",
                             "One PC with a VUV board and the driver image loaded; the handshake is made.");
    session
        .def(py::init(&make_session), py::arg("board") = "1600x1280x4@0x0300", py::arg("refuses_read") = false,
             py::arg("sends") = 36, py::arg("bios_mode") = 7, py::arg("cpu") = "native",
             py::arg("image") = py::none(), py::arg("handshake") = true,
             "board: 'WxHxP[@VERSION]' as ZOZAVEV$ reports it, or None for no board; refuses_read: its control "
             "read fails; sends: bytes of its 36-byte record it sends; bios_mode: the video mode the host starts "
             "in; cpu: what runs the image ('native', or 'x86': the genuine image on an emulated 386); image: an MZ file's bytes instead of the built-in image; "
             "handshake: make the handshake (magic 0xA55A) at once.")
        .def("call", [](vuv::session& s, const py::object& slot, const py::args& args) {
            return result_dict(call_slot(s, slot, args));
        }, py::arg("slot"),
             "call(slot, *args) -> dict. Calls a slot by name or number with its input arguments (int, str, "
             "bytes, list of ints); returns ax, dx and what the slot wrote or returned, by name.")
        .def("call_raw", [](vuv::session& s, unsigned slot, const std::vector<uint16_t>& words) {
            return result_dict(s.call_raw(slot, words));
        }, py::arg("slot"), py::arg("words"), "Pushes exactly these words (first pushed first) and calls the slot.")
        .def("handshake", [](vuv::session& s, uint16_t magic, uint16_t word8) {
            const vuv::handshake_result h = s.handshake(magic, word8);
            py::dict d;
            d["code"] = h.code;
            d["table"] = py::make_tuple(h.table_seg, h.table_off);
            d["colors"] = h.colors;
            d["paragraphs"] = h.paragraphs;
            d["notice"] = h.notice;
            return d;
        }, py::arg("magic") = 0xA55A, py::arg("word8") = 0)
        .def_property_readonly("width", &vuv::session::width)
        .def_property_readonly("height", &vuv::session::height)
        .def("pixel", &vuv::session::pixel, py::arg("x"), py::arg("y"), "The visible pixel's value, 0 to 15.")
        .def("pixels", [](const vuv::session& s) {
            const std::vector<uint8_t> p = s.pixels();
            return py::bytes(reinterpret_cast<const char*>(p.data()), p.size());
        }, "width * height values 0 to 15, row by row.")
        .def("array", [](const vuv::session& s) {
            py::module_::import("numpy");
            py::array_t<uint8_t> a({static_cast<py::ssize_t>(s.height()), static_cast<py::ssize_t>(s.width())});
            const std::vector<uint8_t> p = s.pixels();
            std::copy(p.begin(), p.end(), a.mutable_data());
            return a;
        }, "The picture as a NumPy array (height, width) of uint8 (needs NumPy).")
        .def("png", [](const vuv::session& s, const std::string& path, unsigned scale, const py::object& crop) {
            vuv::png_options o;
            o.scale = scale;
            if (!crop.is_none()) {
                const auto c = crop.cast<std::tuple<unsigned, unsigned, unsigned, unsigned>>();
                o.crop_x = std::get<0>(c);
                o.crop_y = std::get<1>(c);
                o.crop_width = std::get<2>(c);
                o.crop_height = std::get<3>(c);
            }
            s.write_png(path, o);
        }, py::arg("path"), py::arg("scale") = 1, py::arg("crop") = py::none(),
             "Writes the picture as greyscale (grey 17 x value); crop=(x, y, w, h) a part of the screen, "
             "scale every pixel as scale x scale.")
        .def("text_screen", &vuv::session::text_screen, "The board's 80 x 25 text screen.")
        .def("console", &vuv::session::console, "What DOS printed.")
        .def("counters", [](const vuv::session& s) {
            const vuv::counters c = s.counters();
            py::dict d;
            d["port_reads"] = c.port_reads;
            d["port_writes"] = c.port_writes;
            d["bank_selects"] = c.bank_selects;
            d["window_read_bytes"] = c.window_read_bytes;
            d["window_write_bytes"] = c.window_write_bytes;
            return d;
        }, "The board's counters.")
        .def("reset_counters", &vuv::session::reset_counters)
        .def("dos_largest", &vuv::session::dos_largest, "The largest free block in paragraphs (INT 21h 48h, BX=FFFF).")
        .def("dos_chain", [](const vuv::session& s) {
            py::list l;
            for (const vuv::dos_block& b : s.dos_chain()) {
                py::dict d;
                d["mcb"] = b.mcb;
                d["signature"] = std::string(1, b.signature);
                d["owner"] = b.owner;
                d["paragraphs"] = b.paragraphs;
                l.append(d);
            }
            return l;
        }, "The DOS memory chain, block by block.")
        .def("dos_alloc", [](vuv::session& s, uint16_t paragraphs) {
            const vuv::dos_reply r = s.dos_alloc(paragraphs);
            py::dict d;
            if (r.ok) d["segment"] = r.value;
            else d["error"] = r.value;
            if (!r.ok && r.value == 8) d["largest"] = r.largest;
            return d;
        }, py::arg("paragraphs"))
        .def("dos_free", [](vuv::session& s, uint16_t segment) {
            const vuv::dos_reply r = s.dos_free(segment);
            py::dict d;
            if (!r.ok) d["error"] = r.value;
            return d;
        }, py::arg("segment"))
        .def("dos_fail", &vuv::session::dos_fail, py::arg("function"), py::arg("error"), py::arg("count") = 1,
             "The next `count` calls of INT 21h `function` fail with `error`.")
        .def("bios_mode", &vuv::session::bios_mode, py::arg("mode"))
        .def("read_memory", [](const vuv::session& s, uint16_t seg, uint16_t off, uint16_t count) {
            const std::vector<uint8_t> b = s.read_memory(seg, off, count);
            return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
        }, py::arg("segment"), py::arg("offset"), py::arg("count"))
        .def("write_memory", [](vuv::session& s, uint16_t seg, uint16_t off, const py::bytes& data) {
            const std::string b = data;
            s.write_memory(seg, off, {b.begin(), b.end()});
        }, py::arg("segment"), py::arg("offset"), py::arg("data"))
        .def("__repr__", [](const vuv::session& s) {
            return "<vuv.Session " + std::to_string(s.width()) + "x" + std::to_string(s.height()) + ">";
        });

    // Every slot is a method too, with its reference entry as its help:
    // s.drv_line(0, 0, 100, 100) is s.call("drv_line", 0, 0, 100, 100).
    for (const vuv::slot_info& slot : vuv::slots()) {
        const unsigned number = slot.number;
        session.def(slot.name.c_str(), [number](vuv::session& s, const py::args& args) {
            return result_dict(call_slot(s, py::int_(number), args));
        }, vuv::help(slot.name).c_str());
    }
}
