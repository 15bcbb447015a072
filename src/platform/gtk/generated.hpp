#pragma once
// The tables the build generates from the front end's build output and
// from the icons.
#include "../core/embedded_files.hpp"

namespace verolune::platform {

EmbeddedTable embedded_web_files();
EmbeddedTable embedded_icon_files();

}  // namespace verolune::platform
