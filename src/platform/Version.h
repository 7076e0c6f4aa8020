#pragma once

#include <string>

namespace nimbrel {

// "Nimbrel Ver. - major.minor.revision".
std::string VersionedCaption();

}  // namespace nimbrel
