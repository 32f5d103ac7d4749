"""The endurance and fault checks of jumbrel, run by tests/endurance/run. The
package puts the end-to-end helpers of tests/e2e on the path, so that its
modules import them as the end-to-end cases do."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "e2e"))
