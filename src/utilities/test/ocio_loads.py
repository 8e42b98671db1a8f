"""Whether OpenColorIO loads each file given: one line per file, "ok" or "refused"."""
import sys

import PyOpenColorIO as ocio

for path in sys.argv[1:]:
    try:
        ocio.Config.CreateRaw().getProcessor(ocio.FileTransform(src=path))
        print("ok")
    except ocio.Exception:
        print("refused")
