#pragma once

// Included by the menu tables alone: lets their rows read like the menus.

#include "../Catalogue.h"

namespace nimbrel::rows {

using enum Kind;
using enum Policy;
using enum Endpoint;
using enum Scheme;

inline constexpr bool HiddenItem = true;

}  // namespace nimbrel::rows
