// Writes what the install needs about the program, from the settings table:
//   mxq-docs man VERSION DATE     the manual page mxq.6
//   mxq-docs xscreensaver         xscreensaver's description mxq.xml
#include <cstdio>
#include <string>

#include "system/descriptions.h"

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  std::string text;
  if (command == "man" && argc == 4) {
    text = mxq::ManPage(argv[2], argv[3]);
  } else if (command == "xscreensaver" && argc == 2) {
    text = mxq::XScreenSaverConfig();
  } else {
    std::fprintf(stderr, "usage: mxq-docs man VERSION DATE | mxq-docs xscreensaver\n");
    return 64;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
