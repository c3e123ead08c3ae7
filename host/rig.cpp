/*
 * Brings up a whole setup in the member order of rig.h, then turns the write guard on before the
 * handshake, so that the guard is already enabled when the driver gets its first call from here.
 */
#include "host/rig.h"

#include <stdexcept>

#include "host/genuine_image.h"
#include "host/host_options.h"

namespace vuv::host {

namespace {

// Settles what the machine does before the host loads anything into it.
pc::machine& prepared(pc::machine& m, const rig_options& o) {
    if (o.strict) {
        m.dos.set_strict(true);
        m.bios.set_strict(true);
    }
    return m;
}

} // namespace

rig_options rig_options_of(const machine_options& o) {
    rig_options r;
    r.config = o.config;
    r.image = o.image;
    return r;
}

// A given image leaves the default unfetched; the empty vector is then not used.
rig::rig(const rig_options& o) : rig(o, o.image.empty() ? default_image(o.config.cpu) : std::vector<uint8_t>{}) {}

// prepared() runs inside the initialiser of s_: m_ exists by then and the session does not, so
// strict mode is in force before the image is loaded.
rig::rig(const rig_options& o, const std::vector<uint8_t>& default_file)
    : m_(o.config), rt_(m_), s_(prepared(m_, o), o.image.empty() ? default_file : o.image) {
    genuine_ = cpu_kind() == pc::cpu_kind::x86 && (o.image.empty() || o.image == genuine_image());
    if (o.guard) guard_on();
    if (o.handshake) s_.handshake(0xA55A);
}

void rig::guard_on() {
    if (cpu_kind() != pc::cpu_kind::native) throw std::runtime_error("the write guard watches the native build only");
    rt_.guard().enable(true);
    if (!feed_) feed_ = std::make_unique<native::guard_feed>(rt_.guard());
    s_.set_observer(feed_.get());
}

driver_state_reader rig::state_reader() {
    if (cpu_kind() == pc::cpu_kind::native) return native_state_reader(rt_, s_);
    if (genuine_) return genuine_state_reader(s_, genuine_image());
    return [] { return std::optional<driver_state_view>(); };
}

} // namespace vuv::host
