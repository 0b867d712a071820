// The key codes the pop-ups act on besides plain characters: the console's, named here so the
// pop-ups' code reads them unqualified.
#pragma once

#include "platform/key_codes.h"

namespace popups {

using namespace platform::keys;

}  // namespace popups
