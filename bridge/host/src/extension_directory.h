#pragma once

#include <string>

namespace cabinet::bridge {

// Where the web-process extension lives: the build tree's folder when the
// running binary is part of the build tree, a "web-extensions" folder beside
// the binary when that holds it (a relocated shell), the installed folder
// otherwise.
std::string extensionDirectory();

}  // namespace cabinet::bridge
