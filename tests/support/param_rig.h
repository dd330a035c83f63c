#pragma once
// The core pieces a parameter-level test needs, connected to a FakeParamDevice
// over a scripted USB-like link, with a manual clock so no test waits.

#include "form/form_model.h"
#include "app/link_presenter.h"
#include "link/link_state.h"
#include "link/transactions.h"
#include "params/parameter_commands.h"
#include "support/fake_link.h"
#include "support/fake_param_device.h"
#include "support/manual_clock.h"
#include "support/manual_timer.h"

namespace qrm::test {

struct ParamRig {
  ParamRig() { connect(); }

  // Normal service mode on the fake device.
  void connect() {
    link.FTDI_Connected = link.gbServiceComOK = link.gbBootloaderComOK = true;
    tx.CommSetTimeout(STimeout_Normal);
    tx.set_usb_port(&usb);
    usb.set_clock(&clock);
    usb.set_fallback(dev.reaction());
  }

  FormModel form;
  LinkState link;
  ManualClock clock;
  ManualTimer timer{500};
  LinkPresenter tx_view{form};
  Transactions tx{tx_view, tx_view, link, clock, timer};
  FakeLink usb{tx.decoder()};
  FakeParamDevice dev;
  ParameterCommands par{form, tx};
};

}  // namespace qrm::test
