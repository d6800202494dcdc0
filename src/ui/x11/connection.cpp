// Qt's connection to the X server, from its native interface.
#include "ui/x11/connection.h"

#include <QGuiApplication>

namespace mxq {

xcb_connection_t* QtXcbConnection() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace mxq
