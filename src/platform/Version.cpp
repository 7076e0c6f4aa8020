#include "Version.h"

#include "Texts.h"
#include "VersionNumbers.h"

namespace nimbrel {

std::string VersionedCaption() {
    return std::string(texts::DesignCaption) + " - " + std::to_string(NIMBREL_VERSION_MAJOR) + "." +
           std::to_string(NIMBREL_VERSION_MINOR) + "." + std::to_string(NIMBREL_VERSION_PATCH);
}

}  // namespace nimbrel
