/*
 * Drives USB bridges and other serial ports through the D2xx interface by way of Linux ttys, and
 * finds those ports in sysfs and under /dev/serial/by-id. A caller first has
 * create_device_info_list build devices_, then opens an entry by its index there; open stores the
 * port in open_ under a new number, and later calls look that number up and answer kInvalidHandle
 * once it is gone. Byte counts and input flags are zeroed before the handle is checked, so a
 * failed call leaves no old value. list_serial_ports gathers a wider choice of ports with the same
 * vendor lookup and sort order.
 */
#include "link/tty_d2xx.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "link/attempt_reason.h"

namespace qrm {

namespace fs = std::filesystem;

namespace {

// The kernel keeps the vendor of a USB device in the USB device's own
// directory, a few levels above the tty's interface.
std::string usb_vendor_of_tty(const std::string& sysfs_root, const std::string& tty_name) {
  // Resolves the tty's device link and climbs from there; the first idVendor met decides. For a
  // ttyUSB0 at 1-2/1-2:1.0/ttyUSB0 the port and the interface directory have none, so 1-2 answers
  // on the third look.
  std::error_code ec;
  fs::path dir = fs::canonical(fs::path(sysfs_root) / "class" / "tty" / tty_name / "device", ec);
  // A virtual console has no device link, and a name may be unknown; both give an empty vendor,
  // which equals no vendor id.
  if (ec) return {};
  const fs::path root = fs::weakly_canonical(fs::path(sysfs_root), ec);
  // Looks at eight directories at most. The climb also ends at the sysfs root, so a port that is
  // not on USB comes out empty, and at the filesystem root, whose parent is itself.
  for (int depth = 0; depth < 8 && !dir.empty() && dir != root && dir != dir.root_path();
       ++depth, dir = dir.parent_path()) {
    std::ifstream in(dir / "idVendor");
    if (!in) continue;
    std::string vendor;
    in >> vendor;
    return vendor;
  }
  return {};
}

// ttyUSB2 sorts before ttyUSB10.
bool natural_less(const std::string& a, const std::string& b) {
  // Cuts off the trailing digits as a number: "ttyUSB10" becomes ("ttyUSB", 10), and a name
  // without digits gets 0.
  auto split = [](const std::string& s) {
    std::size_t i = s.size();
    while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
    const std::string digits = s.substr(i);
    return std::pair<std::string, unsigned long>(s.substr(0, i), digits.empty() ? 0 : std::stoul(digits));
  };
  const auto [pa, na] = split(a);
  const auto [pb, nb] = split(b);
  if (pa != pb) return pa < pb;
  if (na != nb) return na < nb;
  // Names such as ttyS1 and ttyS01 tie on prefix and number; the plain text comparison still gives
  // them a fixed order.
  return a < b;
}

// A path that cannot be resolved is kept as spelled, so a named port that is not there yet still
// has a key and stays in the device list.
std::string canonical_or_self(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::canonical(path, ec);
  return ec ? path : p.string();
}

SerialParity parity_of(std::uint8_t parity) {
  switch (parity) {
    case d2xx_line::kParityOdd:
      return SerialParity::Odd;
    case d2xx_line::kParityEven:
      return SerialParity::Even;
    default:
      return SerialParity::None;
  }
}

}  // namespace

std::vector<std::string> usb_ports_from_environment() {
  std::vector<std::string> ports;
  const char* value = std::getenv(kUsbPortsVariable);
  if (!value) return ports;
  std::string_view rest(value);
  // Takes one part per round: "/dev/ttyS0::/dev/pts/3" gives two ports, as the empty middle part
  // is skipped.
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view part = rest.substr(0, colon);
    if (!part.empty()) ports.emplace_back(part);
    // Must leave before the line below: npos + 1 wraps to 0, so nothing would be removed and the
    // last part would repeat forever.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return ports;
}

// Merges two sources in a map keyed by tty name, which is what keeps a bridge seen in both from
// being listed twice.
std::vector<D2xxDeviceInfo> list_ftdi_bridges(const std::string& sysfs_root, const std::string& dev_root) {
  std::map<std::string, std::string> found;  // tty name -> description
  std::error_code ec;
  // With an error code given, a directory that does not exist yields no entries instead of
  // throwing.
  for (const auto& entry : fs::directory_iterator(fs::path(sysfs_root) / "class" / "tty", ec)) {
    const std::string name = entry.path().filename().string();
    if (usb_vendor_of_tty(sysfs_root, name) == kFtdiVendorId) found.emplace(name, "FTDI bridge");
  }
  for (const auto& entry : fs::directory_iterator(fs::path(dev_root) / "serial" / "by-id", ec)) {
    std::error_code target_ec;
    const fs::path target = fs::canonical(entry.path(), target_ec);
    // The link's target is gone, so there is no tty to name.
    if (target_ec) continue;
    const std::string name = target.filename().string();
    const std::string link = entry.path().filename().string();
    const bool ftdi =
        usb_vendor_of_tty(sysfs_root, name) == kFtdiVendorId || link.find("FTDI") != std::string::npos;
    // Replaces the plain "FTDI bridge" text from the first pass, as the link name tells two
    // bridges apart.
    if (ftdi) found[name] = link;
  }
  std::vector<std::string> names;
  for (const auto& [name, description] : found) names.push_back(name);
  // The map holds its keys in text order, with ttyUSB10 ahead of ttyUSB2, so the names are sorted
  // again by number.
  std::sort(names.begin(), names.end(), natural_less);
  std::vector<D2xxDeviceInfo> out;
  for (const auto& name : names) out.push_back({(fs::path(dev_root) / name).string(), found[name], false});
  return out;
}

namespace {

// A built-in UART the driver reserved but found no chip for reports type 0.
bool uart_present(const fs::path& tty_dir) {
  // Only a type that reads as 0 rules a port out. A missing or unreadable type file counts as
  // present, since other drivers need not offer one.
  std::ifstream in(tty_dir / "type");
  if (!in) return true;
  int type = 0;
  return !(in >> type) || type != 0;
}

}  // namespace

std::vector<SerialPortEntry> list_serial_ports(const std::string& sysfs_root, const std::string& dev_root) {
  std::map<std::string, SerialPortEntry> found;  // tty name -> entry
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(sysfs_root) / "class" / "tty", ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code device_ec;
    // Virtual consoles and pseudo-terminals have no device behind them.
    if (!fs::exists(entry.path() / "device", device_ec) || !uart_present(entry.path())) continue;
    const fs::path node = fs::path(dev_root) / name;
    // A tty known to the kernel but without a node under dev_root could not be opened, so it is
    // not offered.
    if (!fs::exists(node, device_ec)) continue;
    found[name] = {node.string(), {}, usb_vendor_of_tty(sysfs_root, name) == kFtdiVendorId};
  }
  for (const auto& entry : fs::directory_iterator(fs::path(dev_root) / "serial" / "by-id", ec)) {
    std::error_code target_ec;
    const fs::path target = fs::canonical(entry.path(), target_ec);
    if (target_ec) continue;
    const std::string name = target.filename().string();
    const std::string link = entry.path().filename().string();
    // Keeps the entry from the first pass when there is one; a port known only by its link is
    // added with the resolved path.
    auto [it, added] = found.try_emplace(name, SerialPortEntry{target.string(), {}, false});
    it->second.by_id = link;
    // The flag can only turn from false to true here: either the vendor or the link name is
    // enough.
    it->second.ftdi = it->second.ftdi || usb_vendor_of_tty(sysfs_root, name) == kFtdiVendorId ||
                      link.find("FTDI") != std::string::npos;
  }
  std::vector<std::pair<std::string, SerialPortEntry>> sorted(found.begin(), found.end());
  // FTDI bridges go first, then the number decides: ttyS0, ttyUSB10 and ttyUSB2, with both USB
  // ones being bridges, come out as ttyUSB2, ttyUSB10, ttyS0.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    if (a.second.ftdi != b.second.ftdi) return a.second.ftdi;
    return natural_less(a.first, b.first);
  });
  std::vector<SerialPortEntry> out;
  out.reserve(sorted.size());
  for (auto& [name, entry] : sorted) out.push_back(std::move(entry));
  return out;
}

TtyD2xx::TtyD2xx(TtyD2xxOptions options) : options_(std::move(options)) {}

TtyD2xx::~TtyD2xx() = default;

void TtyD2xx::debug(std::string_view text) const {
  if (debug_) debug_(text);
}

// The map owns the port, so the pointer holds until close erases the handle.
TtyD2xx::OpenPort* TtyD2xx::find(D2xxHandle handle) {
  const auto it = open_.find(handle);
  return it == open_.end() ? nullptr : it->second.get();
}

const SerialPort* TtyD2xx::port(D2xxHandle handle) const {
  const auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second->serial;
}

D2xxStatus TtyD2xx::create_device_info_list(std::uint32_t& numDevs) {
  devices_.clear();
  // Holds resolved paths, so a port named through a by-id link and found again as /dev/ttyUSB0 is
  // listed once.
  std::set<std::string> seen;
  auto add = [&](D2xxDeviceInfo info) {
    if (seen.insert(canonical_or_self(info.path)).second) devices_.push_back(std::move(info));
  };
  // Named ports go in before the bridges: the first entry for a port wins, and it keeps the user's
  // spelling and place.
  for (const auto& path : options_.named_ports) add({path, "named port", false});
  for (auto& bridge : list_ftdi_bridges(options_.sysfs_root, options_.dev_root)) add(std::move(bridge));
  for (auto& device : devices_) {
    for (const auto& [handle, port] : open_)
      if (port->serial.path() == device.path) device.opened = true;
  }
  numDevs = static_cast<std::uint32_t>(devices_.size());
  return d2xx_status::kOk;
}

// The list is cut to max_entries but numDevs tells the full count: with five devices and room for
// three, it returns three entries and 5.
D2xxStatus TtyD2xx::get_device_info_list(std::vector<D2xxDeviceInfo>& list, std::uint32_t max_entries,
                                         std::uint32_t& numDevs) {
  list.assign(devices_.begin(), devices_.begin() + std::min<std::size_t>(devices_.size(), max_entries));
  numDevs = static_cast<std::uint32_t>(devices_.size());
  return d2xx_status::kOk;
}

// The index refers to devices_ as last built, so a new count between listing and opening can
// change which port it means.
D2xxStatus TtyD2xx::open(std::uint32_t index, D2xxHandle& handle) {
  handle = kNoD2xxHandle;
  if (index >= devices_.size()) return d2xx_status::kDeviceNotFound;
  auto port = std::make_unique<OpenPort>();
  const SerialOpenResult opened = port->serial.open(devices_[index].path);
  last_open_failure_ = serial_open_reason(opened);
  switch (opened) {
    case SerialOpenResult::Ok:
      break;
    case SerialOpenResult::NotFound:
      return d2xx_status::kDeviceNotFound;
    // These three share one status; what set them apart survives only as the text in
    // last_open_failure_.
    case SerialOpenResult::Busy:
    case SerialOpenResult::Denied:
    case SerialOpenResult::Failed:
      return d2xx_status::kDeviceNotOpened;
  }
  // Numbers count up from 1 and are not handed back by close, so a handle kept too long does not
  // reach the next port opened.
  handle = next_handle_++;
  open_.emplace(handle, std::move(port));
  return d2xx_status::kOk;
}

// Erasing the entry also destroys its SerialPort; a second close of the same handle finds nothing
// and says so.
D2xxStatus TtyD2xx::close(D2xxHandle handle) {
  return open_.erase(handle) ? d2xx_status::kOk : d2xx_status::kInvalidHandle;
}

D2xxStatus TtyD2xx::reset_port(D2xxHandle handle) {
  OpenPort* port = find(handle);
  if (!port) return d2xx_status::kInvalidHandle;
  // A tty has no port reset; what the bridge would lose, the line loses here.
  port->serial.flush_input();
  port->serial.flush_output();
  return d2xx_status::kOk;
}

D2xxStatus TtyD2xx::set_baud_rate(D2xxHandle handle, std::uint32_t rate) {
  OpenPort* port = find(handle);
  if (!port) return d2xx_status::kInvalidHandle;
  return port->serial.set_baud_rate(rate) ? d2xx_status::kOk : d2xx_status::kInvalidParameter;
}

D2xxStatus TtyD2xx::set_data_characteristics(D2xxHandle handle, std::uint8_t word_length,
                                             std::uint8_t stop_bits, std::uint8_t parity) {
  OpenPort* port = find(handle);
  if (!port) return d2xx_status::kInvalidHandle;
  const int stops = stop_bits == d2xx_line::kStopBits2 ? 2 : 1;
  return port->serial.set_data_characteristics(word_length, stops, parity_of(parity))
             ? d2xx_status::kOk
             : d2xx_status::kInvalidParameter;
}

D2xxStatus TtyD2xx::set_flow_control(D2xxHandle handle, std::uint16_t flow, std::uint8_t, std::uint8_t) {
  OpenPort* port = find(handle);
  if (!port) return d2xx_status::kInvalidHandle;
  const SerialFlow mode = flow == d2xx_line::kFlowRtsCts    ? SerialFlow::RtsCts
                          : flow == d2xx_line::kFlowXonXoff ? SerialFlow::XonXoff
                                                            : SerialFlow::None;
  return port->serial.set_flow_control(mode) ? d2xx_status::kOk : d2xx_status::kIoError;
}

D2xxStatus TtyD2xx::set_timeouts(D2xxHandle handle, std::uint32_t, std::uint32_t write_ms) {
  OpenPort* port = find(handle);
  if (!port) return d2xx_status::kInvalidHandle;
  // Reads never wait (only waiting bytes are read), so only the write bound matters.
  port->write_timeout_ms = write_ms;
  return d2xx_status::kOk;
}

D2xxStatus TtyD2xx::purge(D2xxHandle handle, std::uint32_t mask) {
  OpenPort* port = find(handle);
  if (!port) return d2xx_status::kInvalidHandle;
  bool ok = true;
  // The flush stands before "&& ok" in both lines, so a failed input flush does not keep the
  // output from being flushed.
  if (mask & d2xx_line::kPurgeRx) ok = port->serial.flush_input() && ok;
  if (mask & d2xx_line::kPurgeTx) ok = port->serial.flush_output() && ok;
  return ok ? d2xx_status::kOk : d2xx_status::kIoError;
}

// A tty has no such setting. The call succeeds on an open handle so that set-up written for the
// bridge driver runs unchanged; the deadman timeout is treated alike.
D2xxStatus TtyD2xx::set_reset_pipe_retry_count(D2xxHandle handle, std::uint32_t) {
  return find(handle) ? d2xx_status::kOk : d2xx_status::kInvalidHandle;
}

D2xxStatus TtyD2xx::set_deadman_timeout(D2xxHandle handle, std::uint32_t) {
  return find(handle) ? d2xx_status::kOk : d2xx_status::kInvalidHandle;
}

D2xxStatus TtyD2xx::set_latency_timer(D2xxHandle handle, std::uint8_t ms) {
  OpenPort* port = find(handle);
  if (!port) return d2xx_status::kInvalidHandle;
  // The kernel's FTDI driver offers the bridge's latency timer in sysfs; other
  // ttys (pseudo-terminals, other bridges) have none and need none.
  const std::string tty = fs::path(canonical_or_self(port->serial.path())).filename().string();
  // The tty name comes from the resolved path, as a port opened through a by-id link would
  // otherwise point to a directory that does not exist.
  const fs::path file =
      fs::path(options_.sysfs_root) / "bus" / "usb-serial" / "devices" / tty / "latency_timer";
  std::ofstream out(file);
  // The cast writes 1 as the digit "1" and not as a raw character. The flush makes the kernel take
  // the value now, so a refusal shows here.
  if (out << static_cast<unsigned>(ms) << '\n' && out.flush()) return d2xx_status::kOk;
  // The set remembers the paths already reported, so reopening a port does not repeat the message.
  // The result stays kOk, as the line works without the setting.
  if (latency_reported_.insert(port->serial.path()).second)
    debug("Latency timer of " + port->serial.path() + " not writable; the line keeps its own");
  return d2xx_status::kOk;
}

D2xxStatus TtyD2xx::write(D2xxHandle handle, const void* data, std::uint32_t count,
                          std::uint32_t& bytes_written) {
  bytes_written = 0;
  OpenPort* port = find(handle);
  if (!port) return d2xx_status::kInvalidHandle;
  // The count is handed back even when the write falls short: 12 of 20 bytes gives 12 together
  // with kIoError.
  bytes_written = static_cast<std::uint32_t>(
      port->serial.write_all(data, count, static_cast<int>(port->write_timeout_ms)));
  return bytes_written == count ? d2xx_status::kOk : d2xx_status::kIoError;
}

D2xxStatus TtyD2xx::get_status(D2xxHandle handle, std::uint32_t& rx_bytes, std::uint32_t& tx_bytes,
                               std::uint32_t& event_status) {
  rx_bytes = tx_bytes = event_status = 0;
  OpenPort* port = find(handle);
  if (!port) return d2xx_status::kInvalidHandle;
  const auto waiting = port->serial.bytes_waiting();
  // No count at all means the line failed, unlike a count of 0 on a quiet line. An unknown send
  // count below is merely taken as 0.
  if (!waiting) return d2xx_status::kIoError;
  rx_bytes = static_cast<std::uint32_t>(*waiting);
  tx_bytes = static_cast<std::uint32_t>(port->serial.bytes_to_send().value_or(0));
  return d2xx_status::kOk;
}

D2xxStatus TtyD2xx::read(D2xxHandle handle, void* buffer, std::uint32_t count, std::uint32_t& bytes_read) {
  bytes_read = 0;
  OpenPort* port = find(handle);
  if (!port) return d2xx_status::kInvalidHandle;
  const auto got = port->serial.read_some(buffer, count);
  // An empty result is a failed line; zero bytes with kOk only says that nothing was waiting.
  if (!got) return d2xx_status::kIoError;
  bytes_read = static_cast<std::uint32_t>(*got);
  return d2xx_status::kOk;
}

D2xxStatus TtyD2xx::wait_for_input(D2xxHandle handle, int ms, bool& input_waiting) {
  input_waiting = false;
  OpenPort* port = find(handle);
  if (!port) {
    SerialPort idle;
    idle.wait_readable(ms);
    return d2xx_status::kInvalidHandle;
  }
  switch (port->serial.wait_input(ms)) {
    case SerialWait::Input:
      input_waiting = true;
      return d2xx_status::kOk;
    // Time running out is no error: the caller sees kOk with input_waiting still false, and only a
    // lost line gives kIoError.
    case SerialWait::Timeout:
      return d2xx_status::kOk;
    case SerialWait::Lost:
      break;
  }
  return d2xx_status::kIoError;
}

}  // namespace qrm
