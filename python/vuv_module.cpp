// The extension behind the Python package `vuv` (python/vuv/__init__.py,
// which adds the slot methods, paths and pictures): the host session of the
// C++ library with Python's own types — numbers, str and bytes for buffers,
// lists for word lists, dicts for results, bytes (or a NumPy array) for the
// picture.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>

#include <vuv/vuv.h>

namespace py = pybind11;

namespace {

// Gives the bare class name without its module, such as "float" for 1.5, for the refusal messages
// below, which name the type of what was passed and not its value.
std::string type_name(const py::handle& v) { return py::str(py::type::of(v).attr("__name__")).cast<std::string>(); }

// Anything that is an integer (int, bool, NumPy's integers), not a float.
bool is_integer(const py::handle& v) {
    // bool passes the first test because it is a subclass of int. The second accepts what
    // implements __index__, with floats shut out first in case a float subclass defines it. A
    // NumPy array of any shape also has the __index__ slot, so a caller that can meet arrays must
    // test is_array before this.
    return py::isinstance<py::int_>(v) || (!py::isinstance<py::float_>(v) && PyIndex_Check(v.ptr()));
}

// The integer `v` stands for (through __index__), or nullopt when it lies
// beyond a long long. An __index__ that raises is a TypeError naming `what`.
std::optional<long long> integer_of(const py::handle& v, const std::string& what) {
    // Returns a new reference, or null with a Python error pending; the reinterpret_steal below
    // takes over that reference, so nothing is left to release by hand.
    PyObject* n = PyNumber_Index(v.ptr());
    if (n == nullptr) {
        // Constructing this object takes the pending error off the interpreter. That has to happen
        // before type_name and py::str run more Python code for the message.
        const py::error_already_set raised;
        throw py::type_error(what + " is an integer, and " + type_name(v) + "'s __index__ raised " +
                             type_name(raised.value()) + ": " + py::str(raised.value()).cast<std::string>());
    }
    const py::int_ number = py::reinterpret_steal<py::int_>(n);
    int overflow = 0;
    // Does not raise for a number that is too big: it returns -1 and sets overflow to 1 or -1. The
    // flag alone therefore tells 2**63 (overflow 1, nullopt) from a genuine -1 (overflow 0,
    // returned as it is).
    const long long value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0) return std::nullopt;
    return value;
}

// An integer parameter of a method, in lo..hi: a wrong type is a
// TypeError, a number outside a vuv.Error, each naming the parameter.
long long number_param(const py::handle& v, const char* name, long long lo, long long hi) {
    // The type test comes first so that integer_of, which calls __index__, runs only on a value
    // that has one. The kind argument_type makes translate raise ArgumentTypeError, with .param
    // set to this name.
    if (!is_integer(v)) {
        throw vuv::error(std::string(name) + " is an int, not " + type_name(v), vuv::error::kind::argument_type, name);
    }
    const std::optional<long long> n = integer_of(v, name);
    // A number beyond long long is refused like one outside lo..hi, and the empty optional is
    // tested before it is read. Both ends are allowed. The message prints the Python value itself,
    // so even a huge number shows in full.
    if (!n || *n < lo || *n > hi) {
        throw vuv::error(std::string(name) + ": " + py::str(v).cast<std::string>() + " is outside " +
                             std::to_string(lo) + ".." + std::to_string(hi),
                         vuv::error::kind::argument_range, name);
    }
    return *n;
}

// A word: -32768 to 65535, as the host takes one.
uint16_t word_param(const py::handle& v, const char* name) {
    // The cast folds negative numbers into two's complement: -1 becomes 0xFFFF and -32768 becomes
    // 0x8000, the same word as 32768. number_param has already refused what would lose bits, such
    // as 65536.
    return static_cast<uint16_t>(number_param(v, name, -32768, 65535));
}

// Collects the integers of an iterable in order; an empty one gives an empty list. Numbers stay
// long long here, and this function itself refuses only non-integers and what does not fit a long
// long. The first bad element ends it by exception, so no partial list gets out.
std::vector<long long> word_list(const py::handle& v) {
    std::vector<long long> words;
    for (const py::handle& w : v) {
        if (!is_integer(w)) throw py::type_error("a word list holds ints, not " + py::repr(w).cast<std::string>());
        const std::optional<long long> n = integer_of(w, "a word of a word list");
        if (!n) throw vuv::error("a word of a word list: " + py::str(w).cast<std::string>() + " is outside -32768..65535");
        words.push_back(*n);
    }
    return words;
}

// A NumPy array (anything with a dtype and ndim): a 1-D array of integers
// is a word list, as a point list is most often held; a 0-D one a number.
bool is_array(const py::handle& v) {
    // The int test first spares plain ints two attribute lookups. NumPy scalars have a dtype and
    // an ndim of 0 as well, so numpy.int64(5) counts as a 0-D array here.
    return !py::isinstance<py::int_>(v) && py::hasattr(v, "dtype") && py::hasattr(v, "ndim");
}

// A Python value as a slot argument: an integer a word, str text (one byte
// a character, Latin-1), bytes-like exactly those bytes, a list or tuple of
// integers (or a 1-D integer array) 16-bit words, vuv.text(...) text given
// as bytes.
vuv::arg to_arg(const py::handle& v) {
    // A plain int first: most arguments are, and the checks below cost more.
    if (PyLong_CheckExact(v.ptr())) {
        // An exact int that fits leaves at once. One that overflows falls through to the
        // is_integer branch below, which raises the error naming the number; bools and int
        // subclasses take that branch too.
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
        if (overflow == 0) return vuv::arg(n);
    }
    // A vuv.text() result already knows that it is text. It is copied out of the Python object, so
    // the same one can be passed to several calls.
    if (py::isinstance<vuv::arg>(v)) return v.cast<vuv::arg>();
    // Must stay ahead of is_integer: an array has the __index__ slot, so a 1-D array would
    // otherwise be taken for a single integer and refused when __index__ raises.
    if (is_array(v)) {
        const long ndim = v.attr("ndim").cast<long>();
        const std::string kind = py::str(v.attr("dtype").attr("kind")).cast<std::string>();
        // NumPy's kind is one letter: i for signed and u for unsigned integers. Float (f) and bool
        // (b) arrays are therefore refused, whatever their shape.
        const bool integers = kind == "i" || kind == "u";
        // tolist() turns the elements into plain Python ints, which word_list then checks like
        // those of a list.
        if (integers && ndim == 1) return vuv::arg::words(word_list(v.attr("tolist")()));
        // A 0-D integer array or NumPy integer scalar is let through here and becomes a word in
        // the is_integer branch below.
        if (!integers || ndim != 0) {
            throw py::type_error("an array as a slot argument is a 1-D array of integers (a word list), not a " +
                                 std::to_string(ndim) + "-D array of " + py::str(v.attr("dtype")).cast<std::string>());
        }
    }
    if (is_integer(v)) {
        const std::optional<long long> n = integer_of(v, "a slot argument");
        if (!n) throw vuv::error("a word: " + py::str(v).cast<std::string>() + " is outside -32768..65535");
        return vuv::arg(*n);
    }
    if (py::isinstance<py::str>(v)) {
        // Fails for a character above U+00FF: "é" becomes the single byte E9, while "€" (U+20AC)
        // has no Latin-1 byte.
        PyObject* b = PyUnicode_AsLatin1String(v.ptr());
        if (b == nullptr) {
            // The encoding error is dropped because the value_error below replaces it, and because
            // py::repr must not run with a Python error still pending.
            PyErr_Clear();
            throw py::value_error("text is one byte a character (Latin-1); pass bytes or vuv.text(bytes) for others: " +
                                  py::repr(v).cast<std::string>());
        }
        return vuv::arg::text(py::reinterpret_steal<py::bytes>(b).cast<std::string>());
    }
    if (py::isinstance<py::bytes>(v) || py::isinstance<py::bytearray>(v) || py::isinstance<py::memoryview>(v)) {
        // Copies the raw memory through the buffer protocol, so a memoryview of 16-bit items gives
        // two bytes an item. A failure here, such as a released memoryview, is passed on as
        // Python's own exception, which neither translate nor batch rewrites.
        PyObject* b = PyBytes_FromObject(v.ptr());
        if (b == nullptr) throw py::error_already_set();
        const std::string s = py::reinterpret_steal<py::bytes>(b).cast<std::string>();
        return vuv::arg::bytes({s.begin(), s.end()});
    }
    // str and bytes have been dealt with above, so a sequence that gets here holds separate items,
    // and word_list checks that they are integers.
    if (py::isinstance<py::list>(v) || py::isinstance<py::tuple>(v)) return vuv::arg::words(word_list(v));
    throw py::type_error("a slot argument is an int, str, bytes or a list of ints, not " + type_name(v));
}

// The session behind `self`. Session.__new__ alone makes an object whose
// session was never built: it is refused, not read.
vuv::session& session_of(const py::handle& self) {
    // Tells three refusals apart: another type, a Session whose __init__ never ran, and a closed
    // one. The last is a vuv.Error and the first two are type errors. The reference returned
    // points into the Python object, so it must not be kept beyond the method call that holds
    // `self`.
    if (!py::isinstance<vuv::session>(self)) throw py::type_error("not a vuv.Session: " + type_name(self));
    auto* inst = reinterpret_cast<py::detail::instance*>(self.ptr());
    // Looks the slot up by the C++ type, so an instance of a Python subclass leads to the same
    // session. Until the holder is constructed there is no session behind the value pointer, which
    // is why the pointer is read after the test.
    const py::detail::value_and_holder vh = inst->get_value_and_holder(py::detail::get_type_info(typeid(vuv::session)));
    if (!vh.holder_constructed()) {
        throw py::type_error("this vuv.Session was never made (Session.__new__ without __init__); "
                             "make one with vuv.Session(...)");
    }
    vuv::session& s = *vh.value_ptr<vuv::session>();
    // close() moves the session out but leaves its shell in the Python object; this is what makes
    // later uses fail with a message instead of reaching a machine that is gone.
    if (!s.holds_machine()) throw vuv::error("this vuv.Session is closed");
    return s;
}

// A str already becomes text in to_arg. For bytes, to_arg gives an exact-bytes argument, whose
// data is taken out and wrapped again as text. Lists and memoryviews are refused, although to_arg
// itself would take them.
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
        // The pair is built from the registers, segment in DX and offset in AX, and the output's
        // own value is not used: DX=1234h with AX=0010h gives (0x1234, 0x0010).
        if (name == "ptr") d["ptr"] = py::make_tuple(r.dx, r.ax);
        else d[py::str(name)] = value;
    }
    return d;
}

// A slot named by its name or its number.
vuv::call_result call_slot(vuv::session& s, const py::handle& slot, const py::args& args) {
    // The arguments are converted in full before the slot is looked at. One that cannot be
    // converted is thus reported ahead of an unknown slot, and the driver has not been entered
    // when it is.
    std::vector<vuv::arg> passed;
    for (const py::handle& a : args) passed.push_back(to_arg(a));
    if (py::isinstance<py::str>(slot)) return s.call(slot.cast<std::string>(), passed);
    if (is_integer(slot)) {
        const std::optional<long long> n = integer_of(slot, "a slot number");
        // Guards the cast below, which would turn -1 into a huge unsigned number. A number up to
        // 0xFFFF goes on to the session even if it lies beyond the slot table.
        if (!n || *n < 0 || *n > 0xFFFF) {
            throw vuv::error("no slot " + py::str(slot).cast<std::string>() + " (slots are 0 to " +
                             std::to_string(vuv::slots().size() - 1) + ")");
        }
        return s.call(static_cast<unsigned>(*n), passed);
    }
    throw py::type_error("a slot is named by its name or its number");
}

// Resolves the slot for call_raw, which needs a number. A name must be in the slot table, while a
// number is checked just for fitting 16 bits.
unsigned slot_number(const py::handle& slot) {
    if (py::isinstance<py::str>(slot)) {
        const vuv::slot_info* info = vuv::find_slot(slot.cast<std::string>());
        if (info == nullptr) throw vuv::error("unknown slot " + slot.cast<std::string>());
        return info->number;
    }
    return static_cast<unsigned>(number_param(slot, "slot", 0, 0xFFFF));
}

// These strings reach Python as the second half of each (name, kind) pair that vuv.slots()
// returns, so changing one changes what scripts see.
const char* kind_name(vuv::slot_param::kind k) {
    using K = vuv::slot_param::kind;
    // With no default label, a compiler that warns about unhandled enumerators points here when a
    // kind is added. The return after the switch covers a value that matches no case.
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

// Builds fresh Python objects on each call, so a script may change the dict without touching the
// slot table. The parameters keep the order they have in s.params.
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

// The exceptions: vuv.Error for every refusal, with its kind and parameter;
// a value of the wrong type is also a TypeError, a value no slot can take
// (text beyond Latin-1, an empty image) also a ValueError.
PyObject* error_type = nullptr;
// These pointers are set once while the module loads and keep the reference that new_exception
// returns, so the classes stay alive for translate.
PyObject* type_error_type = nullptr;
PyObject* value_error_type = nullptr;

// Creates the exception object first, because kind and param must be set on the instance; there
// they hide the defaults that new_exception puts on the class. An empty param becomes None.
// PyErr_SetObject takes a reference of its own, so `e` may release its own at the end.
void raise(PyObject* type, const char* what, const char* kind, const std::string& param) {
    py::object e = py::reinterpret_borrow<py::object>(type)(what);
    e.attr("kind") = kind;
    e.attr("param") = param.empty() ? py::none() : py::object(py::str(param));
    PyErr_SetObject(type, e.ptr());
}

// Called by pybind11 with a C++ exception that left a bound function. What no catch clause here
// matches leaves this function again, and pybind11 then offers it to the translators registered
// earlier; that is how a py::error_already_set keeps its Python type.
void translate(std::exception_ptr p) {
    try {
        if (p) std::rethrow_exception(p);
    } catch (const vuv::error& e) {
        // Of the library's kinds, argument_type alone selects ArgumentTypeError. A number out of
        // range stays a plain vuv.Error whose .kind tells the difference.
        const bool type = e.type() == vuv::error::kind::argument_type;
        raise(type ? type_error_type : error_type, e.what(), vuv::kind_name(e.type()), e.param());
    } catch (const py::type_error& e) {
        // pybind11's own type and value errors carry no parameter name, so .param is None for
        // them. Both get the same kind string; the Python class tells them apart.
        raise(type_error_type, e.what(), "argument_type", "");
    } catch (const py::value_error& e) {
        raise(value_error_type, e.what(), "argument_type", "");
    }
}

// Makes an exception class and adds it to the module. `bases` may be one class or a tuple of them,
// as PyErr_NewExceptionWithDoc takes either.
PyObject* new_exception(py::module_& m, const char* name, py::handle bases, const char* kind, const char* doc) {
    // PyErr_NewExceptionWithDoc needs a dotted name and uses the part before the dot as the
    // class's module, so tracebacks show vuv.Error and not _vuv.Error.
    const std::string qualified = std::string("vuv.") + name;
    PyObject* t = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr);
    if (t == nullptr) throw py::error_already_set();
    // Defaults on the class, so that an instance raised from Python code, which never passes
    // through raise(), still has both attributes.
    py::handle(t).attr("kind") = kind;
    py::handle(t).attr("param") = py::none();
    // add_object takes a further reference for the module; the one from the creation stays with
    // the pointer returned.
    m.add_object(name, py::handle(t));
    return t;
}

// Many calls in one crossing: each item is (slot, *args), the slot by name
// or number. A refusal names the item; the calls before it stay made.
py::object batch(vuv::session& s, const py::handle& calls, bool results) {
    // The test asks for an iterator and drops it, which consumes nothing, so a generator works.
    // Its items are then fetched one at a time, each after the call before it was made.
    if (!py::isinstance<py::iterable>(calls)) {
        throw py::type_error("calls is an iterable of tuples (slot, *args), not " + type_name(calls));
    }
    py::list out;
    size_t index = 0;
    // Kept outside the loop and cleared for each item, so that a long batch reuses the vector's
    // storage.
    std::vector<vuv::arg> passed;
    for (const py::handle& item : py::reinterpret_borrow<py::iterable>(calls)) {
        const std::string where = "call " + std::to_string(index) + " of the batch";
        if (!py::isinstance<py::tuple>(item) && !py::isinstance<py::list>(item)) {
            throw py::type_error(where + " is a tuple (slot, *args), not " + type_name(item));
        }
        const py::sequence call = py::reinterpret_borrow<py::sequence>(item);
        const size_t n = py::len(call);
        // Thrown outside the try below, since `where` is already in the text and the handlers
        // would put it in front a second time.
        if (n == 0) throw vuv::error(where + " is empty: it starts with the slot", vuv::error::kind::unknown_slot);
        try {
            passed.clear();
            // Item 0 is the slot, so the arguments start at 1. They are converted before the slot
            // is looked at, as in call_slot.
            for (size_t i = 1; i < n; ++i) passed.push_back(to_arg(call[i]));
            const py::object slot = call[0];
            vuv::call_result r;
            if (py::isinstance<py::str>(slot)) {
                r = s.call(slot.cast<std::string>(), passed);
            } else {
                r = s.call(static_cast<unsigned>(number_param(slot, "slot", 0, 0xFFFF)), passed);
            }
            if (results) out.append(result_dict(r));
        } catch (const vuv::error& e) {
            // Thrown anew with the item's place in front, such as "call 3 of the batch: ...",
            // counting from 0. Kind and parameter are handed on so that translate still picks the
            // same Python class. A py::error_already_set matches none of these handlers and passes
            // without the prefix.
            throw vuv::error(where + ": " + e.what(), e.type(), e.param());
        } catch (const py::type_error& e) {
            throw py::type_error(where + ": " + e.what());
        } catch (const py::value_error& e) {
            throw py::value_error(where + ": " + e.what());
        }
        ++index;
    }
    // Once the loop has ended, index equals the number of calls made; an empty iterable gives 0,
    // or an empty list with results.
    if (results) return out;
    return py::int_(index);
}

// A Python callable as a session's line handler; None turns it off. What
// the callable raises is reported as unraisable (as Python does for a
// callback that has no caller to raise into): it never stops a call.
vuv::line_handler handler_of(const py::object& fn, const char* what) {
    // An empty handler is how None turns the callback off.
    if (fn.is_none()) return {};
    // Checked when the handler is set: an object that cannot be called would otherwise show up
    // merely as an unraisable error during later calls.
    if (!PyCallable_Check(fn.ptr())) {
        throw py::type_error(std::string(what) + " is a callable taking one str, or None, not " + type_name(fn));
    }
    // The lambda holds its own reference to the callable, which keeps it alive for as long as the
    // session keeps the handler. `what` is captured as a bare pointer, so it has to be a string
    // literal or something else that outlives the handler.
    return [fn, what](const std::string& line) {
        try {
            fn(line);
        } catch (py::error_already_set& e) {
            e.discard_as_unraisable(what);
        }
    };
}

// Turns the constructor's Python arguments into session options. The numbers and the board come in
// as plain objects so that number_param and the check below can refuse them with the module's own
// exceptions; pybind11 converts cpu and the bools itself.
vuv::session make_session(const py::object& board, bool refuses_read, const py::object& sends,
                          const py::object& bios_mode, const std::string& cpu, const py::object& image,
                          bool handshake) {
    vuv::session_options o;
    if (board.is_none()) {
        // Without a board there is nothing to answer the control read, so refuses_read and sends
        // are neither used nor checked.
        o.board.reset();
    } else {
        if (!py::isinstance<py::str>(board)) throw py::type_error("board is a str 'WxHxP[@VERSION]' or None, not " + type_name(board));
        o.board = vuv::board_options::parse(board.cast<std::string>());
        o.board->refuses_read = refuses_read;
        // Set after parse, which replaces the whole board value. 36 is the length of the device's
        // record: 36 sends all of it, 10 cuts it after ten bytes, and 0 makes the read succeed
        // with nothing transferred.
        o.board->sends = static_cast<uint16_t>(number_param(sends, "sends", 0, 36));
    }
    o.bios_mode = static_cast<uint8_t>(number_param(bios_mode, "bios_mode", 0, 255));
    o.cpu = cpu;
    if (!image.is_none()) {
        // py::bytes checks the type and does not convert, so a bytearray is refused here with a
        // type error.
        const std::string b = py::bytes(image).cast<std::string>();
        // Refused so that a file read as empty is not mistaken for image=None, which leaves
        // o.image at its default.
        if (b.empty()) throw py::value_error("an empty image (image=None loads the built-in one)");
        o.image.assign(b.begin(), b.end());
    }
    o.handshake = handshake;
    return vuv::session(o);
}

} // namespace

// Runs once, at import. Order matters near the top: Error must exist before the two classes
// derived from it, and all three before translate is registered, because translate reads their
// pointers.
PYBIND11_MODULE(_vuv, m) {
    m.doc() = "The VUV display driver on a simulated PC, driven as a CAD host drives it.";
    m.attr("__version__") = VUV_VERSION;
    error_type = new_exception(m, "Error", PyExc_RuntimeError, "other",
                               "Everything vuv refuses; .kind says what kind of refusal, .param the parameter at fault.");
    // With two bases, both `except vuv.Error` and `except TypeError` catch it; ArgumentValueError
    // does the same with ValueError.
    type_error_type = new_exception(m, "ArgumentTypeError", py::make_tuple(py::handle(error_type), py::handle(PyExc_TypeError)), "argument_type",
                                    "A value of the wrong type.");
    value_error_type = new_exception(m, "ArgumentValueError",
                                     py::make_tuple(py::handle(error_type), py::handle(PyExc_ValueError)), "argument_type",
                                     "A value of the right type that cannot be passed.");
    // pybind11 tries the translator registered last first, so translate sees py::type_error and
    // py::value_error before the built-in one would turn them into plain TypeError and ValueError.
    py::register_exception_translator(&translate);

    // Bound with no constructor, so Python code gets an Arg from vuv.text() and cannot build one
    // directly.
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
    // Every method takes `self` as it comes and finds its session through
    // session_of, so that an object Session.__new__ made alone is refused.
    using H = const py::handle&;
    // Numbers are also taken as bare handles and go through number_param or word_param. Declared
    // as C++ integers, a wrong one would fail in pybind11's argument matching, with a plain
    // TypeError that carries neither kind nor param.
    session
        .def(py::init(&make_session), py::arg("board") = "1600x1280x4@0x0300", py::arg("refuses_read") = false,
             py::arg("sends") = 36, py::arg("bios_mode") = 7, py::arg("cpu") = "native",
             py::arg("image") = py::none(), py::arg("handshake") = true,
             "board: 'WxHxP[@VERSION]' as ZOZAVEV$ reports it (at most 2048 x 2048), or None for no board; "
             "refuses_read: its control read fails; sends: bytes of its 36-byte record it sends; bios_mode: the "
             "video mode the host starts in; cpu: what runs the image ('native', or 'x86': the genuine image on an "
             "emulated 386); image: an MZ file's bytes instead of the built-in image; "
             "handshake: make the handshake (magic 0xA55A) at once.")
        .def("call", [](H self, H slot, const py::args& args) {
            return result_dict(call_slot(session_of(self), slot, args));
        }, py::arg("slot"),
             "call(slot, *args) -> dict. Calls a slot by name or number with its input arguments (int, str, "
             "bytes, list or 1-D array of ints); returns ax, dx and what the slot wrote or returned, by name.")
        .def("batch", [](H self, H calls, bool results) { return batch(session_of(self), calls, results); },
             py::arg("calls"), py::arg("results") = false,
             "batch(calls, results=False): makes every call of `calls` (tuples (slot, *args)) in one crossing; "
             "returns how many were made, or with results=True the list of their result dicts.")
        .def("on_warning", [](H self, const py::object& fn) { session_of(self).on_warning(handler_of(fn, "on_warning")); },
             py::arg("handler"),
             "on_warning(handler): every later call hands each warning `vuv run --warn` would print about it "
             "(without the SCRIPT:LINE: prefix) to handler(str); None turns it off.")
        .def("on_trace", [](H self, const py::object& fn) { session_of(self).on_trace(handler_of(fn, "on_trace")); },
             py::arg("handler"),
             "on_trace(handler): every later call hands its `vuv run --trace=json` line (a JSON object: arguments, "
             "registers, outputs, the board's cost, the pixels changed) to handler(str); None turns it off.")
        .def("close", [](H self) {
            // Moves the session into a local that is destroyed at the end of this block, which
            // releases the machine now and not when Python collects the object. A second close()
            // is refused by session_of like any other use.
            vuv::session gone = std::move(session_of(self));
        }, "Lets the machine go; any later use is refused.")
        .def("call_raw", [](H self, H slot, H words) {
            vuv::session& s = session_of(self);
            // str and bytes are ruled out first because NumPy's own string scalars are subclasses
            // of them and also have a dtype and an ndim, so is_array would let them in.
            if (!py::isinstance<py::str>(words) && !py::isinstance<py::bytes>(words) &&
                (py::isinstance<py::list>(words) || py::isinstance<py::tuple>(words) || is_array(words))) {
                std::vector<uint16_t> pushed;
                const py::object list = is_array(words) ? words.attr("tolist")() : py::reinterpret_borrow<py::object>(words);
                // All words are converted before the slot is resolved or called, so one bad word
                // means that nothing is pushed. Negative numbers are fine: -1 pushes FFFFh. The
                // rows of a 2-D array arrive as lists and are refused as not being ints.
                for (const py::handle& w : list) pushed.push_back(word_param(w, "a word of words"));
                return result_dict(s.call_raw(slot_number(slot), pushed));
            }
            throw py::type_error("words is a list of ints, not " + type_name(words));
        }, py::arg("slot"), py::arg("words"), "Pushes exactly these words (first pushed first) and calls the slot.")
        .def("handshake", [](H self, H magic, H word8) {
            // Both parameters take the word range, so -1 and 0xFFFF mean the same.
            const vuv::handshake_result h = session_of(self).handshake(word_param(magic, "magic"), word_param(word8, "word8"));
            py::dict d;
            d["code"] = h.code;
            d["table"] = py::make_tuple(h.table_seg, h.table_off);
            d["colors"] = h.colors;
            d["paragraphs"] = h.paragraphs;
            d["notice"] = h.notice;
            return d;
        }, py::arg("magic") = 0xA55A, py::arg("word8") = 0)
        .def_property_readonly("width", [](H self) { return session_of(self).width(); })
        .def_property_readonly("height", [](H self) { return session_of(self).height(); })
        .def("pixel", [](H self, H x, H y) {
            // The limit here just keeps the casts from losing bits; it is not the size of the
            // picture, which is left to the session.
            return session_of(self).pixel(static_cast<unsigned>(number_param(x, "x", 0, 0xFFFF)),
                                          static_cast<unsigned>(number_param(y, "y", 0, 0xFFFF)));
        }, py::arg("x"), py::arg("y"), "The visible pixel's value, 0 to 15.")
        .def("pixels", [](H self) {
            const std::vector<uint8_t> p = session_of(self).pixels();
            // py::bytes copies the data, so the vector may go when the lambda returns. Pixel (x,
            // y) is byte y * width + x: with a width of 1600, (5, 2) is byte 3205.
            return py::bytes(reinterpret_cast<const char*>(p.data()), p.size());
        }, "width * height values 0 to 15, row by row.")
        .def("array", [](H self) {
            const vuv::session& s = session_of(self);
            // Imported before the array is built, so that a missing NumPy shows as an ordinary
            // ImportError.
            py::module_::import("numpy");
            // Height comes first: a 1600 x 1280 board gives shape (1280, 1600), and a[y, x] is a
            // pixel. The array is row-major and contiguous, so the row-by-row values can be copied
            // straight in.
            py::array_t<uint8_t> a({static_cast<py::ssize_t>(s.height()), static_cast<py::ssize_t>(s.width())});
            const std::vector<uint8_t> p = s.pixels();
            std::copy(p.begin(), p.end(), a.mutable_data());
            return a;
        }, "The picture as a NumPy array (height, width) of uint8 (needs NumPy).")
        .def("png", [](H self, const std::string& path, H scale, H crop) {
            vuv::session& s = session_of(self);
            vuv::png_options o;
            o.scale = static_cast<unsigned>(number_param(scale, "scale", 1, 16));
            if (!crop.is_none()) {
                const bool sequence = py::isinstance<py::tuple>(crop) || py::isinstance<py::list>(crop);
                // py::len runs only once crop is known to be a tuple or list, as it would raise an
                // error of its own for an object without a length.
                if (!sequence || py::len(crop) != 4) {
                    throw vuv::error("crop is (x, y, w, h), not " + py::repr(crop).cast<std::string>());
                }
                const py::sequence c = py::reinterpret_borrow<py::sequence>(crop);
                // The corner may be 0, but the width and height must be at least 1. These limits
                // do not depend on the screen's size.
                o.crop_x = static_cast<unsigned>(number_param(c[0], "crop x", 0, 0xFFFF));
                o.crop_y = static_cast<unsigned>(number_param(c[1], "crop y", 0, 0xFFFF));
                o.crop_width = static_cast<unsigned>(number_param(c[2], "crop w", 1, 0xFFFF));
                o.crop_height = static_cast<unsigned>(number_param(c[3], "crop h", 1, 0xFFFF));
            }
            s.write_png(path, o);
        }, py::arg("path"), py::arg("scale") = 1, py::arg("crop") = py::none(),
             "Writes the picture as greyscale (grey 17 x value); crop=(x, y, w, h) a part of the screen, "
             "scale (1 to 16) every pixel as scale x scale.")
        .def("text_screen", [](H self) { return session_of(self).text_screen(); }, "The board's 80 x 25 text screen.")
        .def("console", [](H self) { return session_of(self).console(); }, "What DOS printed.")
        .def("counters", [](H self) {
            // A copy taken now: the dict does not follow the counters as later calls raise them.
            const vuv::counters c = session_of(self).counters();
            py::dict d;
            d["port_reads"] = c.port_reads;
            d["port_writes"] = c.port_writes;
            d["bank_selects"] = c.bank_selects;
            d["window_read_bytes"] = c.window_read_bytes;
            d["window_write_bytes"] = c.window_write_bytes;
            return d;
        }, "The board's counters.")
        .def("reset_counters", [](H self) { session_of(self).reset_counters(); })
        .def("dos_largest", [](H self) { return session_of(self).dos_largest(); },
             "The largest free block in paragraphs (INT 21h 48h, BX=FFFF).")
        .def("dos_chain", [](H self) {
            py::list l;
            for (const vuv::dos_block& b : session_of(self).dos_chain()) {
                py::dict d;
                d["mcb"] = b.mcb;
                // Passed on as a one-character str. In a DOS memory chain it is M for a block that
                // another follows and Z for the last one.
                d["signature"] = std::string(1, b.signature);
                d["owner"] = b.owner;
                d["paragraphs"] = b.paragraphs;
                l.append(d);
            }
            return l;
        }, "The DOS memory chain, block by block.")
        .def("dos_alloc", [](H self, H paragraphs) {
            const vuv::dos_reply r =
                session_of(self).dos_alloc(static_cast<uint16_t>(number_param(paragraphs, "paragraphs", 0, 0xFFFF)));
            py::dict d;
            // r.value has two meanings, the segment on success and the DOS error code on failure,
            // so a script tells them apart by which key is present.
            if (r.ok) d["segment"] = r.value;
            else d["error"] = r.value;
            // DOS error 8 is insufficient memory, the one failure for which the size of the
            // largest free block, in paragraphs, is added.
            if (!r.ok && r.value == 8) d["largest"] = r.largest;
            return d;
        }, py::arg("paragraphs"))
        .def("dos_free", [](H self, H segment) {
            const vuv::dos_reply r =
                session_of(self).dos_free(static_cast<uint16_t>(number_param(segment, "segment", 0, 0xFFFF)));
            // An empty dict means success, so the result can be tested by its truth value.
            py::dict d;
            if (!r.ok) d["error"] = r.value;
            return d;
        }, py::arg("segment"))
        .def("dos_fail", [](H self, H function, H error, H count) {
            // The function number is a single byte, as DOS takes it in AH. The upper limit of
            // count is the largest 32-bit unsigned value, so the cast keeps it whole.
            session_of(self).dos_fail(static_cast<uint8_t>(number_param(function, "function", 0, 0xFF)),
                                      static_cast<uint16_t>(number_param(error, "error", 0, 0xFFFF)),
                                      static_cast<unsigned>(number_param(count, "count", 0, 0xFFFFFFFF)));
        }, py::arg("function"), py::arg("error"), py::arg("count") = 1,
             "The next `count` calls of INT 21h `function` fail with `error`.")
        .def("bios_mode", [](H self, H mode) {
            session_of(self).bios_mode(static_cast<uint8_t>(number_param(mode, "mode", 0, 0xFF)));
        }, py::arg("mode"))
        .def("read_memory", [](H self, H seg, H off, H count) {
            // The count is a 16-bit word too, so one read gives at most 65535 bytes, one short of
            // a full 64 KB segment.
            const std::vector<uint8_t> b = session_of(self).read_memory(
                static_cast<uint16_t>(number_param(seg, "segment", 0, 0xFFFF)),
                static_cast<uint16_t>(number_param(off, "offset", 0, 0xFFFF)),
                static_cast<uint16_t>(number_param(count, "count", 0, 0xFFFF)));
            return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
        }, py::arg("segment"), py::arg("offset"), py::arg("count"))
        .def("write_memory", [](H self, H seg, H off, const py::bytes& data) {
            vuv::session& s = session_of(self);
            // Copies the Python bytes before the write; embedded zero bytes are kept, since the
            // string carries its length.
            const std::string b = data;
            s.write_memory(static_cast<uint16_t>(number_param(seg, "segment", 0, 0xFFFF)),
                           static_cast<uint16_t>(number_param(off, "offset", 0, 0xFFFF)), {b.begin(), b.end()});
        }, py::arg("segment"), py::arg("offset"), py::arg("data"))
        .def("__repr__", [](H self) {
            // Goes through session_of like the other methods, so repr() of a closed session raises
            // vuv.Error and gives no text.
            const vuv::session& s = session_of(self);
            return "<vuv.Session " + std::to_string(s.width()) + "x" + std::to_string(s.height()) + ">";
        });

}
