// The Maintenance page shows the serial ports the core found and sends a pick
// back to the core.

#include <QComboBox>
#include <QPushButton>

#include "app/serial_port_picker.h"
#include "window_fixture.h"

namespace qrm {
namespace {

using test::WindowTest;

// The test covers both directions in turn: items set in the core's form fill the combo box, then
// an index chosen in the widget comes back through the core's input to a handler.
TEST_F(WindowTest, MaintenancePageListsTheSerialPortsAndSendsThePick) {
  auto* list = widget<QComboBox>(kSerialPortChoice);
  auto* refresh = widget<QPushButton>(kSerialPortRefresh);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->text(), "Refresh");
  on_core([&] {
    core->form()
        .combo_box(kSerialPortChoice)
        .set_items({"", "/dev/ttyUSB0 (usb-FTDI_A0-if00-port0)", "/dev/ttyS4"});
  });
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(1), "/dev/ttyUSB0 (usb-FTDI_A0-if00-port0)");
  test::bring_to_front(*window, "tabPage_Maintenance");
  EXPECT_TRUE(list->isVisible());
  int picked = -1;
  on_core([&] {
    core->input().on_change(kSerialPortChoice,
                            [&] { picked = core->form().combo_box(kSerialPortChoice).selected(); });
  });
  list->setCurrentIndex(2);
  // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the test emits
  // it itself; picked still at -1 would mean the handler never ran.
  emit list->activated(2);
  pump();
  EXPECT_EQ(picked, 2);
}

}  // namespace
}  // namespace qrm
