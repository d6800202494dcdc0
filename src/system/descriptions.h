// The program described for what installs it: the manual page and xscreensaver's settings
// description, written from the settings table, so that they say what the program does.
#pragma once

#include <string>

namespace mxq {

// mxq.6, in man(7) markup.
std::string ManPage(const std::string& version, const std::string& date);

// mxq.xml, the hack description that xscreensaver's settings program reads.
std::string XScreenSaverConfig();

}  // namespace mxq
