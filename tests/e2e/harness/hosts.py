"""The sandbox's host names, all taken from the settings of the build under test (the JSON file
CMake writes, named by E2E_BUILD_SETTINGS), so that the sandbox and the tests hold for any
platform domain the build is configured with.
"""

import json
import os
import sys


def _read_settings():
    path = os.environ.get("E2E_BUILD_SETTINGS", "")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        sys.stderr.write("e2e: cannot read the build's settings (E2E_BUILD_SETTINGS=%r: %s); the hosts "
                         "come from the build: run the test through ctest, or point E2E_BUILD_SETTINGS "
                         "at <build>/generated/talvo/build_settings.json\n" % (path, e))
        raise SystemExit(125)  # the sandbox's status for a setup it could not make


_settings = _read_settings()

PLATFORM_DOMAIN = _settings["platform_domain"]
APP_HOST = _settings["app_host"]
OTHER_HOST = _settings["other_host"]
SIGNIN_SERVICE = _settings["signin_service"]
SUB_HOST = "sub." + PLATFORM_DOMAIN
FOREIGN_HOST = "evil.example"
# Look-alikes for origin checks that compare suffixes.
LOOKALIKE_HOST = "evil" + PLATFORM_DOMAIN
APP_LOOKALIKE_HOST = APP_HOST + "." + FOREIGN_HOST
# Mapped to the fake platform but left out of its certificate.
NOCERT_HOST = "nocert." + PLATFORM_DOMAIN

APP_ORIGIN = "https://" + APP_HOST
START_URL = _settings["panel_start_url"]
