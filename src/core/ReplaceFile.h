#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace nimbrel {

// Replaces the file `name` in the open directory `directory` with `bytes` in
// one step: written in full to a fresh file of our own beside it, then
// renamed over the name, so that a reader never sees half a file and a link
// planted at the name is replaced, never followed (the fresh file is made
// with O_EXCL, so nothing that stands there already is opened either).
// `beforeRename` sees the fresh file's descriptor once it is written, to set
// its times or take its identity, and may refuse it. 0, or the errno that
// says why not; nothing is left behind then.
int ReplaceFile(int directory, const std::string& name, std::string_view bytes, mode_t mode,
                const std::function<bool(int fd)>& beforeRename = {});

}  // namespace nimbrel
