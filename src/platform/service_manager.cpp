/*
 * Passes state texts to systemd and asks it for the watchdog period; built without
 * QRM_HAVE_SYSTEMD, both calls answer as if no manager were there.
 */
#include "platform/service_manager.h"

#include <string>

#if defined(QRM_HAVE_SYSTEMD)
#include <systemd/sd-daemon.h>
#endif

namespace qrm {

bool notify_service_manager(std::string_view state) {
#if defined(QRM_HAVE_SYSTEMD)
  // sd_notify needs a terminated string, which a string_view does not promise.
  const std::string text(state);
  return sd_notify(0, text.c_str()) > 0;
#else
  (void)state;
  return false;
#endif
}

std::uint64_t service_watchdog_usec() {
#if defined(QRM_HAVE_SYSTEMD)
  std::uint64_t usec = 0;
  return sd_watchdog_enabled(0, &usec) > 0 ? usec : 0;
#else
  return 0;
#endif
}

}  // namespace qrm
