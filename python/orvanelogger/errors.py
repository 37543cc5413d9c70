"""The library's failures as exceptions.

Every exception that comes from a call into the library carries the library's own reason
(GetOrvaneLastError): `code` is one of the ORVANE_ERROR_ codes below and `reason` its text,
for instance "connect to 10.0.0.5:9999: connection refused (10061)"; both are also in the
message. Exceptions that the package raises without calling the library have code 0 and an
empty reason.
"""

from typing import Dict

# The codes of orvane.h (GetOrvaneLastError), by name.
ORVANE_OK = 0
ORVANE_ERROR_ARGUMENT = 1
ORVANE_ERROR_NO_CONNECTION = 2
ORVANE_ERROR_CONNECT = 3
ORVANE_ERROR_TIMEOUT = 4
ORVANE_ERROR_CANCELLED = 5
ORVANE_ERROR_CONNECTION_LOST = 6
ORVANE_ERROR_REPLY = 7
ORVANE_ERROR_BUSY = 8
ORVANE_ERROR_FOLDER = 9
ORVANE_ERROR_FILE = 10
ORVANE_ERROR_RESOURCE = 11
ORVANE_ERROR_OUT_OF_STEP = 12
ORVANE_ERROR_DISK_FULL = 13

ERROR_CODES: Dict[str, int] = {
    name: value for name, value in globals().items() if name.startswith("ORVANE_")
}


class OrvaneError(Exception):
    """Base of every error of this package.

    code: the library's failure code (0 when the library was not asked); reason: the
    library's text for it ("" when none)."""

    def __init__(self, message: str, code: int = ORVANE_OK, reason: str = "") -> None:
        super().__init__(message)
        self.code = code
        self.reason = reason


class LibraryNotFound(OrvaneError):
    """The shared library could not be found or loaded."""


class ConnectionFailed(OrvaneError):
    """A connection to the module could not be opened, or is not open."""


class CommandFailed(OrvaneError):
    """The module did not answer a command, or answered it wrongly."""


class LoggingError(OrvaneError):
    """Logging could not be started or stopped, or its files not read."""


class SampleFileError(OrvaneError, ValueError):
    """Sample files that cannot be read as asked."""
