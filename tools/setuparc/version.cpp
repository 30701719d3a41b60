#include "version.h"

#include <zlib.h>

#include "backup/block_codec.h"
#include "texts/texts.h"

#ifdef ZEMRID_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace setuparc {

std::string VersionText() {
  const backup::TBlockCodec& codec = backup::DefaultCodec();
  // zlib tells its version when running; libdeflate only in its header.
  std::string library = zlibVersion();
#ifdef ZEMRID_HAVE_LIBDEFLATE
  if (&codec == &backup::LibdeflateCodec()) library = LIBDEFLATE_VERSION_STRING;
#endif
  return std::string("setuparc ") + ZEMRID_VERSION + " (" + setup::texts::kProductName +
         ")\nblock codec: " + codec.Name() + " " + library + "\n";
}

}  // namespace setuparc
