#pragma once
// The tool's own icon, drawn rather than loaded, so the window needs no
// resource files: a Peltier element between a warm and a cold plate.

#include <QIcon>

namespace qrm::ui {

QIcon app_icon();

}  // namespace qrm::ui
